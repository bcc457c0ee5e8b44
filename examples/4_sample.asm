; compare numbers: prints which of two numbers is the larger one.
name "compare"
org 100h

        mov al, num1
        cmp al, num2
        ja first
        mov dx, offset msg2
        jmp show
first:  mov dx, offset msg1
show:   mov ah, 9
        int 21h
        ret

num1    db 7
num2    db 3
msg1    db "the first number is larger", 0Dh, 0Ah, "$"
msg2    db "the first number is not larger", 0Dh, 0Ah, "$"
