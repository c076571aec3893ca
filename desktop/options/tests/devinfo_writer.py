#!/usr/bin/python3
"""Writes a device settings table the way the desktop program lays it out, from a list of
records given as JSON on standard input (index and the fields to set), for the tests to
compare with the table the program saved.

Usage: devinfo_writer.py OUT_FILE < records.json
"""
import json
import struct
import sys

RECORD = struct.Struct("<100s i i i B 3x i B 3x i d i B 260s B B B B B B 17s")
assert RECORD.size == 424

FIELDS = ["name", "chunk_mb", "max_chunk_mb", "free_mb", "eject", "erase_mode", "underrun",
          "reserved0", "max_speed", "speed", "test_write", "temp_folder", "close_disc",
          "reserved1", "auto_format", "append", "retension", "reserved2", "timeout"]
TEXTS = {"name", "temp_folder", "timeout"}

records = [dict((f, b"" if f in TEXTS else 0) for f in FIELDS) for _ in range(50)]
for given in json.load(sys.stdin):
    record = records[given.pop("index")]
    for field, value in given.items():
        record[field] = value.encode() if field in TEXTS else value

with open(sys.argv[1], "wb") as out:
    for record in records:
        out.write(RECORD.pack(*(record[f] for f in FIELDS)))
