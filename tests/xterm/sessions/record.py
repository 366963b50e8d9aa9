#!/usr/bin/env python3
"""Records what a real program sends to an 80 by 24 xterm-256color terminal.

    record.py NAME -- PROGRAM [ARG...]   (keys to type come from KEYS, see below)

The program runs on a pseudo-terminal of 80 by 24 with TERM=xterm-256color; the
keys in the KEYS table below are typed one group at a time, each once the program has
been quiet for a moment; everything it writes is saved as NAME.bin beside this file.
No reply is ever sent to its queries, as none would come from a terminal that does
not answer them.
"""
import os, pty, select, struct, sys, fcntl, termios, time

KEYS = {
    "vim": [b"ihello, world\x1b", b":set number\r", b"o\x1b[1;31mnot a colour\x1b",
            b"yy20p", b"gg", b"\x06", b":split\r", b":q!\r", b":q!\r"],
    "menu": [b"", b"\x1b[B", b"\x1b[B", b"\r"],
    "mc": [b"", b"\x1b[21~", b"\r"],
    "dialog": [b"", b"\t", b"\r"],
    "less": [b"", b" ", b" ", b"G", b"q"],
    "nano": [b"", b"some text\rmore text\x1b[A\x1b[D\x1b[D", b"\x18", b"n"],
}

def quiet(fd, out, seconds=0.6, limit=8.0):
    end = time.time() + limit
    last = time.time()
    while time.time() < end and time.time() - last < seconds:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            out.extend(data)
            last = time.time()
    return True

def main():
    name = sys.argv[1]
    argv = sys.argv[sys.argv.index("--") + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.environ["LC_ALL"] = "C.UTF-8"
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    out = bytearray()
    for keys in KEYS[name]:
        if not quiet(fd, out):
            break
        if keys:
            os.write(fd, keys)
    quiet(fd, out)
    try:
        os.kill(pid, 9)
    except OSError:
        pass
    os.waitpid(pid, 0)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".bin")
    with open(path, "wb") as f:
        f.write(out)
    print(name, len(out), "bytes")

main()
