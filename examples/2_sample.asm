; add / subtract: AL = 5 + 10 - 3 = 12 (0Ch), BX = 1000 - 250 = 750 (2EEh).
name "addsub"
org 100h

        mov al, 5
        add al, 10
        sub al, 3       ; AL = 0Ch
        mov bx, 1000
        sub bx, 250     ; BX = 02EEh
        ret
