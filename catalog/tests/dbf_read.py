"""Prints a table as python3-dbfread reads it, for the catalogue's tests.

Usage: dbf_read.py TABLE

First one line per column: "F", name, type, length, decimals. Then one line per row in file
order: "R", "*" for a deleted row or "-" for a live one, then one value per column: "s:" and
the hex of a text's UTF-8 bytes (trailing blanks dropped; an empty memo is an empty text),
"n:" and a number, or "-" for a blank number. Fields are separated by tabs.
"""
import sys

import dbfread


def show(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        return "s:" + value.rstrip(" ").encode("utf-8", "surrogateescape").hex()
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return "n:%s" % value


def main(path):
    table = dbfread.DBF(path, encoding="utf-8", char_decode_errors="surrogateescape",
                        ignore_missing_memofile=False)
    for f in table.fields:
        print("\t".join(["F", f.name, f.type, str(f.length), str(f.decimal_count)]))
    memo = {f.name for f in table.fields if f.type == "M"}
    live, gone = iter(table.records), iter(table.deleted)
    with open(path, "rb") as f:
        head = f.read(32)
        count = int.from_bytes(head[4:8], "little")
        header_length = int.from_bytes(head[8:10], "little")
        record_length = int.from_bytes(head[10:12], "little")
        marks = []
        for i in range(count):
            f.seek(header_length + i * record_length)
            marks.append(f.read(1) == b"*")
    for deleted in marks:
        record = next(gone) if deleted else next(live)
        values = [("" if k in memo and v is None else v) for k, v in record.items()]
        print("\t".join(["R", "*" if deleted else "-"] + [show(v) for v in values]))


if __name__ == "__main__":
    main(sys.argv[1])
