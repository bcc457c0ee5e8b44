; calculate sum: adds the bytes of a table; the sum (15) lands in the byte "sum".
name "calcsum"
org 100h

        mov si, offset table
        mov cx, 5
        xor al, al
next:   add al, [si]
        inc si
        loop next
        mov sum, al     ; 1 + 2 + 3 + 4 + 5 = 15
        ret

table   db 1, 2, 3, 4, 5
sum     db 0
