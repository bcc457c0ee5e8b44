; traffic lights: writes light patterns to port 4 in a loop (red, red+yellow, green, yellow).
name "lights"
org 100h

        mov si, 0
again:  mov ax, pattern[si]
        out 4, ax
        add si, 2
        cmp si, 8
        jb again
        mov si, 0
        jmp again

pattern dw 0001h, 0003h, 0004h, 0002h
