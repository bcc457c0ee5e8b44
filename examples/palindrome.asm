; palindrome: tells whether the text "abcba" reads the same backwards.
name "palin"
org 100h

        mov si, offset text
        mov di, offset text + 4
check:  cmp si, di
        jae yes
        mov al, [si]
        cmp al, [di]
        jne no
        inc si
        dec di
        jmp check
yes:    mov dx, offset msg_yes
        jmp show
no:     mov dx, offset msg_no
show:   mov ah, 9
        int 21h
        ret

text    db "abcba"
msg_yes db "this is a palindrome", 0Dh, 0Ah, "$"
msg_no  db "this is not a palindrome", 0Dh, 0Ah, "$"
