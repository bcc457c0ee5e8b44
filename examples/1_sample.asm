; Hello, world: prints a greeting and waits for a key.
name "hello"
org 100h

        mov dx, offset msg
        mov ah, 9
        int 21h         ; print the text up to "$"
        mov ah, 0
        int 16h         ; wait for a key
        ret

msg     db "Hello, world!", 0Dh, 0Ah, "$"
