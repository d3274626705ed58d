/* PLIX.COM: one 64 KB segment, CS = DS = ES = SS. DOS puts the program
   segment prefix at offset 0 and the image at 100h; the entry is its first
   byte. The uninitialised data follows the image: first the state records,
   cleared by the start-up code, then the interrupt entries' stacks. The
   stack's top is below the last 272 bytes of the segment,
   which are left to DOS for the sound queue block (see README.md). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack needed above all of the data from the start of the program to
   its memory check, and the stack the run needs there. */
PROVIDE(__start_up_stack_bytes = 0x400);
PROVIDE(__run_stack_bytes = 0x1000);
/* Offset of the paragraph at which the program's memory block ends. */
__block_end = 0xFEF0;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.entry))
        /* The notice program's own code, so that a trap can tell whether it
           was raised there. */
        __notice_code_start = .;
        *notice_program.cpp.o(.text .text.*)
        __notice_code_end = .;
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    __image_end = .;
    .bss (NOLOAD) : ALIGN(2) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __state_end = .;
        *(.stacks)
        . = ALIGN(16);
        __bss_end = .;
    }
    /* Notes, and the tables of position-independent and dynamic code,
       which the linker makes for every program but this one never uses. */
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.got .got.plt .igot.plt .iplt .rel.*)
    }
}

ASSERT(__bss_end + __run_stack_bytes <= __block_end, "data and stack do not fit in the segment")
