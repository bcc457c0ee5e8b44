; stepper motor: sends the four half steps of one turn to port 7.
name "stepper"
org 100h

        mov bx, offset steps
        mov cx, 4
turn:   mov al, [bx]
        out 7, al
        inc bx
        loop turn
        ret

steps   db 00000110b, 00000100b, 00000011b, 00000010b
