; simple i/o: reads a byte from port 110 and writes it to port 112.
name "simpleio"
org 100h

        in al, 110
        out 112, al
        ret
