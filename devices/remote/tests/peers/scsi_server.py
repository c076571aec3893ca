#!/usr/bin/python3
"""A remote SCSI server for the tests, written from the client's packet tables alone. It
listens on loopback, prints its port, takes one client at a time until its standard input
closes, and plays a tape drive at bus 0 target 3 (and a disk at bus 1 target 0) with blocks
kept in memory. Every packet taken is written to <folder>/trace as one line:
"SRB <mode> <opcode hex> <transfer length> <bus>" or the request's four letters.

Argument 3, when given, is the loopback address to listen on (a server at 127.0.0.2 is not
"on this computer" for a client whose end of the connection is 127.0.0.1).

Behaviours (argument 2): normal; huge (the "BUS#" answer claims a payload of 2 GiB); nobuses
(answers "BUS#" with 100 buses); badmarker (the "BUS#" answer
has a wrong packet marker); err0 (answers "DVCS" with "ERR0").
"""
import os
import struct
import sys

from peer_loop import exact, serve_forever

folder, behaviour = sys.argv[1], sys.argv[2]
trace_path = os.path.join(folder, "trace")
MARK = b"\xce\xce\xce\xce"


def trace(line):
    with open(trace_path, "a") as f:
        f.write(line + "\n")


def send(conn, payload):
    conn.sendall(MARK + struct.pack(">I", len(payload)) + payload)


def inquiry(kind):
    return bytes([kind]) + b"\0\x02\x02\x1f\0\0\0" + b"QUORLITH" + b"EMULATED DEVICE " + b"1.00"


class Tape:
    def __init__(self):
        self.blocks = []  # bytes, or None for a filemark
        self.position = 0


tape = Tape()


def reply(request, status=1, sense=b"", data=b"", more=False):
    head = bytearray(request[:92])
    head[5] = ord("S") if more else ord(" ")
    head[13] = status
    head[34] = 0
    head[35] = 2 if sense else 0
    head[24:28] = struct.pack("<I", len(data))
    head[76:92] = (sense + b"\0" * 16)[:16]
    return bytes(head) + data


def filemark_sense():
    return bytes([0xF0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1])


def do_read(request):
    """One READ(6) in variable mode: a block, or the sense of a filemark or of the end."""
    if tape.position >= len(tape.blocks):
        return reply(request, 4, bytes([0x70, 0, 8]) + b"\0" * 11), False
    block = tape.blocks[tape.position]
    tape.position += 1
    if block is None:
        return reply(request, 4, filemark_sense()), True
    return reply(request, 1, data=block), False


def serve_srb(conn, request):
    mode = chr(request[4])
    cdb = request[60:76]
    length = struct.unpack("<I", request[24:28])[0]
    trace("SRB %s %02x %d %d" % (mode, cdb[0], length, request[14]))
    if cdb[0] == 0x0A:  # WRITE(6)
        tape.blocks[tape.position:] = [request[92:92 + length]]
        tape.position += 1
        if mode != "D":
            send(conn, reply(request))
    elif cdb[0] == 0x10:  # WRITE FILEMARKS
        tape.blocks[tape.position:] = [None]
        tape.position += 1
        send(conn, reply(request))
    elif cdb[0] == 0x01:  # REWIND
        tape.position = 0
        send(conn, reply(request))
    elif cdb[0] == 0x11:  # SPACE
        count = int.from_bytes(cdb[2:5], "big", signed=True)
        trace("SPACE %d %d" % (cdb[1], count))
        if cdb[1] == 0:
            tape.position = max(0, tape.position + count)
        elif cdb[1] == 1 and count < 0:
            tape.position = max(0, tape.position - 1)
        send(conn, reply(request))
    elif cdb[0] == 0x08 and mode == "M":  # a stream of reads
        budget = struct.unpack(">I", request[8:12])[0]
        while True:
            answer, mark = do_read(request)
            budget -= length
            last = mark or budget < length or tape.position >= len(tape.blocks)
            send(conn, answer[:5] + (b" " if last else b"S") + answer[6:])
            if last:
                break
    elif cdb[0] == 0x08:
        send(conn, do_read(request)[0])
    else:
        send(conn, reply(request))


def serve(conn):
    size = exact(conn, 1)[0]
    hello = exact(conn, size)
    trace("HELLO %s" % hello[:-1].decode())
    while True:
        head = exact(conn, 8)
        if head[:4] != MARK:
            return
        payload = exact(conn, struct.unpack(">I", head[4:])[0])
        if payload[:4] == b"SRB ":
            serve_srb(conn, payload)
            continue
        trace(payload[:4].decode())
        if payload[:4] == b"BUS#":
            if behaviour == "badmarker":
                conn.sendall(b"\xce\xce\xce\xcf" + struct.pack(">I", 1) + b"2")
            elif behaviour == "huge":
                conn.sendall(MARK + struct.pack(">I", 0x7FFFFFFF) + b"2")
            else:
                send(conn, b"100" if behaviour == "nobuses" else b"2")
        elif payload[:4] == b"DVCS":
            if behaviour == "err0":
                send(conn, b"ERR0" + b"\0" * 8)
            else:
                records = struct.pack("<I", 0x000300) + inquiry(1)
                records += struct.pack("<I", 0x010000) + inquiry(0)
                send(conn, b"DVCS" + b"\0" * 8 + records)
        elif payload[:4] == b"DISC":
            return


serve_forever(serve, sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1")
