#!/usr/bin/env python3
"""A telnet host for end-to-end tests: on 127.0.0.1:PORT it greets each connection
with "ready", and appends every data byte the client sends, telnet commands taken
out, to FILE. It negotiates nothing and answers nothing."""
import socket
import sys

IAC, SB, SE = 255, 250, 240


def serve(port, path):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    while True:
        conn, _ = listener.accept()
        try:
            record(conn, path)
        except OSError:
            pass  # a connection reset by the client ends it like a close
        finally:
            conn.close()


def record(conn, path):
    conn.sendall(b"ready\r\n")
    state = "data"
    with open(path, "ab") as out:
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                break
            data = bytearray()
            for b in chunk:
                if state == "data":
                    if b == IAC:
                        state = "iac"
                    else:
                        data.append(b)
                elif state == "iac":
                    if b == IAC:
                        data.append(b)
                        state = "data"
                    elif b == SB:
                        state = "sb"
                    elif 251 <= b <= 254:
                        state = "option"
                    else:
                        state = "data"
                elif state == "option":
                    state = "data"
                elif state == "sb":
                    if b == IAC:
                        state = "sb-iac"
                elif state == "sb-iac":
                    state = "data" if b == SE else "sb"
            out.write(data)
            out.flush()


if __name__ == "__main__":
    serve(int(sys.argv[1]), sys.argv[2])
