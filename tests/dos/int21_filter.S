/* For ERRTO.EXE's /C and /E: an INT 21h filter that stands in for what DOSBox never does. At
   the Nth write (AH 40h) to a file (handle 5 up) of the program ERRTO runs it raises INT 23h, as
   DOS does when it finds Ctrl-C, or asks INT 24h about a write fault, as DOS does, and fails the
   write when the answer is "fail" (3). Every other call goes on to DOS. A test tool only. */
    .code16gcc
    .text
    .globl filterInstall
    .globl filterRemove

filter:
    cmpb $0x40, %ah
    jne chain
    cmpw $5, %bx
    jb chain
    decw %cs:countdown
    jnz chain
    cmpb $'C', %cs:mode
    jne critical
    int $0x23                       /* the program's Ctrl-C handler, which ends it */
    jmp chain
critical:
    pushw %ax
    pushw %di
    movw $0x1A00, %ax               /* a write fault, on a disk */
    movw $0x000A, %di
    int $0x24
    popw %di
    cmpb $3, %al
    popw %ax
    jne chain
    pushw %bp
    movw %sp, %bp
    orw $1, 6(%bp)                  /* the caller's flags: carry, a failed call */
    popw %bp
    movw $0x53, %ax                 /* "fail on INT 24h" */
    iret
chain:
    ljmpw *%cs:old

/* filterInstall(mode, count): saves DOS's vector and puts the filter in its place. */
filterInstall:
    movb %al, %cs:mode
    movw %dx, %cs:countdown
    pushw %es
    pushl %ebx
    movw $0x3521, %ax
    int $0x21
    movw %bx, %cs:old
    movw %es, %cs:old + 2
    popl %ebx
    popw %es
    pushw %ds
    movw %cs, %ax
    movw %ax, %ds
    movw $filter, %dx
    movw $0x2521, %ax
    int $0x21
    popw %ds
    retl

/* filterRemove(): DOS's vector back, before this program ends. */
filterRemove:
    pushw %ds
    movw %cs:old + 2, %ax
    movw %ax, %ds
    movw %cs:old, %dx
    movw $0x2521, %ax
    int $0x21
    popw %ds
    retl

old:       .word 0, 0
countdown: .word 0
mode:      .byte 0
