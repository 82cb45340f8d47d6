/* TOLMEX.EXE: a 32-byte MZ header, the code (its own segment, from offset 0), then the data
   image (its own segment, from offset 0); BSS, heap and stack follow the image in memory. No
   relocations: the start-up takes the data segment from SS, which the loader sets. The header
   asks DOS only for what loading needs, so that the start-up, not DOS, tells a sysop when the
   whole data segment cannot be had. Linked as ELF, so that unused sections go and equal strings
   merge; objcopy then writes the bytes. */
ENTRY(_start)
SECTIONS {
  .header 0 : AT(0) {
    SHORT(0x5A4D)                                        /* "MZ" */
    SHORT((32 + __code_size + __image_size) % 512)       /* bytes in the last page */
    SHORT((32 + __code_size + __image_size + 511) / 512) /* pages in the file */
    SHORT(0)                                             /* relocations */
    SHORT(2)                                             /* header paragraphs */
    SHORT((__bss_size + 0x200 + 15) / 16)                /* what loading needs: the BSS and a small stack */
    SHORT((0x10000 - __image_size) / 16)                 /* at most the rest of the data segment */
    SHORT(__code_size / 16)                              /* SS: the data segment */
    SHORT(__image_size + __bss_size + 0x200)             /* SP: that small stack's top */
    SHORT(0)
    SHORT(_start)                                        /* IP */
    SHORT(0)                                             /* CS */
    SHORT(0x1C)
    SHORT(0)
    LONG(0)
  }
  .text 0 : AT(32) { *(.startup) *(.text .text.*) . = ALIGN(16); }
  __code_size = SIZEOF(.text);
  /* Near calls and jumps wrap at 64 KiB: code past it would run as whatever code stands below. */
  ASSERT(__code_size <= 0x10000, "TOLMEX.EXE: the code passes 64 KiB, the one segment it has")
  .data 0 : AT(32 + __code_size) {
    *(.rodata .rodata.*) *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array .ctors))
    __init_array_end = .;
    . = ALIGN(16);
  }
  __image_size = SIZEOF(.data);
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(16); __bss_end = .; }
  __bss_size = SIZEOF(.bss);
  __heap_start = .;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) }
}
