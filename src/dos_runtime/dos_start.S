/* TOLMEX.EXE starts here. Real mode (or V86), 386 or later: code in its own segment (CS), data,
   BSS, heap and stack together in one 64 KiB segment that DS, ES and SS all name, since the
   compiler's code reads and writes every pointer through DS. */
    .code16gcc
    .section .startup, "ax"
    .globl _start
_start:
    cli
    movw %ds, %cs:pspSegment        /* at entry DS and ES hold the PSP */
    movw %ss, %ax                   /* the loader points SS at the data segment */
    movw %ax, %bx
    addw $0x1000, %bx               /* the paragraph past a whole data segment */
    cmpw %bx, 2                     /* PSP:0002, the paragraph past the memory DOS gave */
    jb noRoom
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %cs:dataSegment
    movl $0xFFF0, %esp              /* the upper half of ESP is not zero under every DOS */
    xorl %ebp, %ebp
    sti
    cld
    movl $__bss_start, %edi         /* the BSS is not in the file: clear it */
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    movw %cs:pspSegment, %ax
    movw %ax, dosPspSegment
    movl $__init_array_start, %esi  /* static constructors, in order */
1:  cmpl $__init_array_end, %esi
    jae 2f
    calll *(%esi)
    addl $4, %esi
    jmp 1b
2:  calll dosRun                    /* returns the exit status */
    movb $0x4C, %ah
    int $0x21

/* Less memory than the whole data segment: say so, with what a run needs, on standard error and
   in the run's log, and end with status 1, before any other file is touched (the stack is the
   header's small one). */
noRoom:
    subw %cs:pspSegment, %bx        /* the paragraphs a run needs, from the PSP on */
    addw $63, %bx
    shrw $6, %bx                    /* in KiB, rounded up */
    movw %ax, %ds                   /* the message is in the data segment */
    movw %ax, %es
    movw %bx, %ax
    movw $noRoomDigits + 2, %si
    movw $10, %cx
1:  xorw %dx, %dx                   /* three decimal digits, the last first */
    divw %cx
    addb $'0', %dl
    movb %dl, (%si)
    decw %si
    cmpw $noRoomDigits, %si
    jae 1b
    movzwl %sp, %esp
    cld
    movl $noRoomMessage, %eax
    movl $(noRoomMessageEnd - noRoomMessage), %edx
    movzwl %cs:pspSegment, %ecx
    calll dosTellNoRoom
    movw $0x4C01, %ax
    int $0x21

/* INT 24h, a critical error (a full, write-protected or absent disk): fail the call, never ask
   "Abort, Retry, Fail?" of an unattended run. */
    .globl dosCriticalError
dosCriticalError:
    movb $3, %al
    iret

/* INT 23h, Ctrl-C or Ctrl-Break: on our own data segment, dosBreak removes what the run began
   and ends it with status 1. */
    .globl dosControlBreak
dosControlBreak:
    movw %cs:dataSegment, %ax
    movw %ax, %ds
    movw %ax, %es
    calll dosBreak

    .globl dosSetVectors
/* Points INT 23h and 24h at the handlers above (DS:DX must name each, so DS is CS meanwhile). */
dosSetVectors:
    pushw %ds
    movw %cs, %ax
    movw %ax, %ds
    movw $dosControlBreak, %dx
    movw $0x2523, %ax
    int $0x21
    movw $dosCriticalError, %dx
    movw $0x2524, %ax
    int $0x21
    popw %ds
    retl

pspSegment:  .word 0
dataSegment: .word 0

    .data
noRoomMessage:
    .ascii "Not enough memory: TOLMEX.EXE needs "
noRoomDigits:
    .ascii "000 KiB of conventional memory free\r\n"
noRoomMessageEnd:
