; LED display test: counts from 0 to 9 on the number display at port 199.
name "led"
org 100h

        mov ax, 0
count:  out 199, ax
        inc ax
        cmp ax, 10
        jb count
        ret
