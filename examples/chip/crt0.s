;; Start-up for a CP/M .com built with sdcc: the stack below the BDOS,
;; main, then a warm boot. bdos_putc writes the character in A.
        .module crt0
        .globl  _main
        .globl  _bdos_putc
        .area   _HEADER (ABS)
        .org    0x100
        ld      hl, (6)
        ld      sp, hl
        call    _main
        jp      0
_bdos_putc::
        ld      e, a
        ld      c, #2
        push    ix
        call    5
        pop     ix
        ret
        .area   _HOME
        .area   _CODE
        .area   _INITIALIZER
        .area   _GSINIT
        .area   _GSFINAL
        .area   _DATA
        .area   _INITIALIZED
        .area   _BSEG
        .area   _BSS
        .area   _HEAP
