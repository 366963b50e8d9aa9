#!/usr/bin/env python3
"""A hostile telnet host for the soak test (tools/soak.sh).

Listens on 127.0.0.1 and serves each connection one episode of host output, then
ends it with a close or a reset. Episodes take turns: the recorded streams of the
fuzz corpus cut into random pieces, random bytes, a soup of telnet commands and
escape sequences from the fuzz dictionary, a flood of text lines, and a host that
says nothing. What the client sends is read and dropped. One line per episode goes
to standard output.
"""
import argparse
import os
import random
import re
import socket
import struct
import sys
import threading
import time


def load_corpus(folder):
    streams = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not name.startswith("."):
            with open(path, "rb") as f:
                data = f.read()
            if len(data) > 1:
                streams.append(data[1:])  # the first byte says how the fuzzer feeds it
    return streams


def load_tokens(dictionary):
    tokens = []
    with open(dictionary, encoding="ascii") as f:
        for line in f:
            m = re.match(r'^\w+="(.*)"$', line.strip())
            if not m:
                continue
            text = m.group(1)
            out = bytearray()
            i = 0
            while i < len(text):
                if text[i] == "\\" and text[i + 1] == "x":
                    out.append(int(text[i + 2:i + 4], 16))
                    i += 4
                elif text[i] == "\\":
                    out.append(ord(text[i + 1]))
                    i += 2
                else:
                    out.append(ord(text[i]))
                    i += 1
            tokens.append(bytes(out))
    return tokens


def drain(conn, stop):
    conn.settimeout(0.2)
    while not stop.is_set():
        try:
            if not conn.recv(65536):
                return
        except socket.timeout:
            continue
        except OSError:
            return


class Episodes:
    def __init__(self, rng, streams, tokens, size):
        self.rng = rng
        self.streams = streams
        self.tokens = tokens
        self.size = size

    def recorded(self):
        out = bytearray()
        while len(out) < self.size:
            out += self.rng.choice(self.streams)
        return bytes(out)

    def random_bytes(self):
        return self.rng.randbytes(self.size)

    def soup(self):
        out = bytearray()
        printable = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789;[]"
        while len(out) < self.size:
            kind = self.rng.random()
            if kind < 0.5:
                out += self.rng.choice(self.tokens)
            elif kind < 0.8:
                out += bytes(self.rng.choice(printable) for _ in range(self.rng.randint(1, 40)))
            elif kind < 0.9:
                out += b"\r\n"
            else:
                out += self.rng.randbytes(self.rng.randint(1, 8))
        return bytes(out)

    def flood(self):
        out = bytearray()
        line = 0
        while len(out) < self.size * 4:
            out += (b"flood %d " % line).ljust(78, b".") + b"\r\n"
            line += 1
        return bytes(out)


def serve(conn, data, rng, reset):
    stop = threading.Event()
    reader = threading.Thread(target=drain, args=(conn, stop), daemon=True)
    reader.start()
    sent = 0
    try:
        while sent < len(data):
            piece = rng.choice((1, 7, 100, 1500, 16384, 65536))
            conn.sendall(data[sent:sent + piece])
            sent += min(piece, len(data) - sent)
            if rng.random() < 0.01:
                time.sleep(rng.random() * 0.05)
    except OSError:
        pass
    if reset:
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    else:
        time.sleep(0.2)  # let the client see the last bytes before the close
    stop.set()
    conn.close()
    reader.join()
    return sent


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--dict", required=True)
    parser.add_argument("--bytes", type=int, default=1 << 20, help="size of one episode")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    episodes = Episodes(rng, load_corpus(args.corpus), load_tokens(args.dict), args.bytes)
    kinds = [("recorded", episodes.recorded), ("random", episodes.random_bytes),
             ("soup", episodes.soup), ("flood", episodes.flood), ("silent", None)]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(4)
    print("listening", flush=True)
    number = 0
    while True:
        conn, _ = listener.accept()
        name, make = kinds[number % len(kinds)]
        reset = rng.random() < 0.2
        if make is None:
            time.sleep(3)  # accepts and never sends
            data = b""
        else:
            data = make()
        sent = serve(conn, data, rng, reset)
        print(f"episode {number} {name}: {sent} bytes, {'reset' if reset else 'closed'}", flush=True)
        number += 1


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
