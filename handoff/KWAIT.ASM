; KWAIT.COM: waits without keeping the processor busy.
;
;   KWAIT seconds [file]
;
; Waits until `file` no longer exists, or until `seconds` (1 to 3600) have
; passed. Between two looks it halts the processor until the next timer
; tick (18.2 a second), so an emulator that runs the node sits idle instead
; of spinning the way a batch-file loop does. The file is looked at on every
; tick.
;
; ERRORLEVEL: 0 the file is gone (or, without a file, the time is up);
;             1 the time is up and the file is still there;
;             2 bad arguments.
;
; Build: nasm -f bin -o KWAIT.COM KWAIT.ASM

        cpu     8086
        org     100h

start:
        cld
        mov     si, 81h                 ; command tail, ended by CR
        mov     bl, [80h]
        xor     bh, bh
        mov     byte [si+bx], 0Dh       ; make sure a CR ends it

        call    skip_blanks
        ; seconds: 1 to 3600, digits only
        xor     ax, ax
        xor     cx, cx                  ; digits read
.digit:
        mov     bl, [si]
        sub     bl, '0'
        cmp     bl, 9
        ja      .number_done
        cmp     ax, 3600                ; larger than 3600 already: refuse
        ja      bad
        mov     dx, 10
        mul     dx
        xor     bh, bh
        add     ax, bx
        inc     si
        inc     cx
        jmp     .digit
.number_done:
        jcxz    bad
        cmp     ax, 1
        jb      bad
        cmp     ax, 3600
        jbe     in_range
bad:
        jmp     usage
in_range:
        ; ticks = seconds * 182 / 10 (3600 s give 65520 ticks)
        mov     dx, 182
        mul     dx
        mov     bx, 10
        div     bx
        mov     [ticks_left], ax

        ; the character after the number must be a blank or the end
        mov     al, [si]
        cmp     al, 0Dh
        je      .no_file
        cmp     al, ' '
        je      .blank
        cmp     al, 9
        jne     usage
.blank:
        call    skip_blanks
        cmp     byte [si], 0Dh
        je      .no_file
        mov     [file_name], si
.name:                                  ; the name ends at a blank or CR
        mov     al, [si]
        cmp     al, ' '
        je      .name_end
        cmp     al, 9
        je      .name_end
        cmp     al, 0Dh
        je      .name_end
        inc     si
        jmp     .name
.name_end:
        mov     byte [si], 0            ; an ASCIIZ name for DOS
        cmp     al, 0Dh
        je      .no_file
        inc     si
        call    skip_blanks
        cmp     byte [si], 0Dh          ; nothing may follow the name
        jne     usage
.no_file:

        mov     ax, 40h
        mov     es, ax                  ; BIOS data area
wait_loop:
        cmp     word [file_name], 0
        je      .halt
        mov     dx, [file_name]
        mov     ax, 4300h               ; get attributes: does it exist?
        int     21h
        jnc     .halt                   ; still there
        cmp     ax, 2                   ; file not found
        je      gone
        cmp     ax, 3                   ; path not found
        je      gone
        cmp     ax, 18                  ; no more files
        je      gone
.halt:                                  ; sleep until the tick count moves
        mov     bx, [es:6Ch]
.same_tick:
        sti
        hlt
        cmp     bx, [es:6Ch]
        je      .same_tick
        dec     word [ticks_left]
        jnz     wait_loop

        ; time is up
        mov     al, 0
        cmp     word [file_name], 0
        je      leave
        mov     al, 1
        jmp     leave
gone:
        mov     al, 0
leave:
        mov     ah, 4Ch
        int     21h

usage:
        mov     dx, usage_text
        mov     ah, 9
        int     21h
        mov     ax, 4C02h
        int     21h

skip_blanks:
        cmp     byte [si], ' '
        je      .next
        cmp     byte [si], 9
        jne     .done
.next:
        inc     si
        jmp     skip_blanks
.done:
        ret

usage_text      db 'Usage: KWAIT seconds [file]', 13, 10
                db '  waits 1 to 3600 seconds, or until the file is gone', 13, 10, '$'
file_name       dw 0
ticks_left      dw 0
