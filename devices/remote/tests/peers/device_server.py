#!/usr/bin/python3
"""A device server for the remote device client's tests, written from the protocol's message
table alone. It listens on loopback, prints its port, and serves connections one after the
other until its standard input closes. Data writes append to <folder>/data, reads serve that
file from its start for each connection; every message taken is written to <folder>/trace as
"TAG length hex-of-body".

Behaviours (argument 2): normal, slow (the first data write is answered after 15 s),
bad_count (a data read answers one byte more than asked), unknown_tag (a streamed read
carries the tag "XYZ"), bad_greeting, greet_and_close (the greeting without its number),
garbage (text that is no greeting), huge_count and negative_count (a data read answers a count
far beyond what was asked, or below -1), stop_mid (a data read answers its count, half of its
bytes, and the server closes).
"""
import os
import struct
import sys
import time

from peer_loop import exact, serve_forever

folder, behaviour = sys.argv[1], sys.argv[2]
data_path = os.path.join(folder, "data")
trace_path = os.path.join(folder, "trace")
STATUS_LIST = b'<?xml version="1.0"?>\n<list>\n<k n="opened">disk://</k>\n</list>\n\0'


def get_int(conn):
    return struct.unpack("<i", exact(conn, 4))[0]


def trace(tag, body):
    with open(trace_path, "a") as f:
        f.write("%s %d %s\n" % (tag, len(body), body.hex()))


def serve(conn):
    if exact(conn, 8) != b"VED_ROUQ":
        return
    get_int(conn)
    if behaviour == "garbage":
        conn.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n")
        return
    if behaviour == "greet_and_close":
        conn.sendall(b"QUOR_DEV")
        return
    conn.sendall((b"QUOR_DEW" if behaviour == "bad_greeting" else b"QUOR_DEV") + struct.pack("<i", 7))
    stored = open(data_path, "rb").read() if os.path.exists(data_path) else b""
    position = 0
    first_write = True
    while True:
        tag = exact(conn, 4)
        name = tag[:3].decode()
        if name in ("OPN", "CLS", "WR_", "WRc"):
            body = exact(conn, get_int(conn))
            trace(name, body)
            if name == "WR_":
                with open(data_path, "ab") as f:
                    f.write(body)
                if behaviour == "slow" and first_write:
                    time.sleep(15)
                first_write = False
            if name != "OPN":
                conn.sendall(struct.pack("<i", len(body) if name != "CLS" else 0))
        elif name == "EOT":
            trace(name, b"")
            conn.sendall(struct.pack("<i", 0))
        elif name in ("RD_", "RDc"):
            length = get_int(conn)
            trace(name, struct.pack("<i", length))
            if name == "RDc":
                answer = STATUS_LIST[:length]
            else:
                answer = stored[position:position + length]
                position += len(answer)
            count = len(answer) + (1 if behaviour == "bad_count" and name == "RD_" else 0)
            if name == "RD_" and behaviour in ("huge_count", "negative_count"):
                count = 0x7FFFFFFF if behaviour == "huge_count" else -7
            if name == "RD_" and behaviour == "stop_mid":
                conn.sendall(struct.pack("<i", count) + answer[:len(answer) // 2])
                return
            conn.sendall(struct.pack("<i", count) + answer)
        elif name == "RD!":
            length = get_int(conn)
            trace(name, struct.pack("<i", length))
            while True:
                answer = stored[position:position + length]
                position += len(answer)
                last = position >= len(stored)
                tag = b"RD$\0" if last else b"RD!\0"
                if behaviour == "unknown_tag":
                    tag = b"XYZ\0"
                conn.sendall(tag + struct.pack("<i", len(answer)) + answer)
                if last or behaviour == "unknown_tag":
                    break
        else:
            trace("???", tag)
            return


serve_forever(serve)
