"""Tape images in the SIMH format: each record as its 32-bit little-endian length, the data
(padded to an even length) and the length again; a filemark is a zero length word.

As a program: simh_tape.py BLOCK OUT FILE... writes each file as records of BLOCK bytes (the
last one shorter), a filemark behind each file and one more at the end."""

import struct
import sys


def write_tap(path, records):
    """records: bytes for a data record, None for a filemark."""
    with open(path, "wb") as out:
        for record in records:
            if record is None:
                out.write(struct.pack("<I", 0))
                continue
            size = len(record)
            out.write(struct.pack("<I", size))
            out.write(record)
            if size % 2:
                out.write(b"\0")
            out.write(struct.pack("<I", size))


def split(data, block):
    return [data[i:i + block] for i in range(0, len(data), block)]


def main(argv):
    block = int(argv[1])
    records = []
    for name in argv[3:]:
        with open(name, "rb") as f:
            records += split(f.read(), block)
        records.append(None)
    records.append(None)
    write_tap(argv[2], records)


if __name__ == "__main__":
    main(sys.argv)
