; binary, hex and octal values: the same number, 93, written in four ways.
name "bases"
org 100h

        mov al, 01011101b   ; binary
        mov bl, 5Dh         ; hexadecimal
        mov cl, 135o        ; octal
        mov dl, 93          ; decimal
        cmp al, bl          ; all four registers hold the same value
        ret
