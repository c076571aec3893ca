"""Prints the columns of a table as python3-dbfread reads them, for the catalogue's tests.

Usage: dbf_fields.py TABLE

One line per column: name, type letter and length, separated by tabs. (The rows are read
with platform/xbase/tests/dbf_dump.py.)
"""
import sys

import dbfread

for field in dbfread.DBF(sys.argv[1], ignore_missing_memofile=False).fields:
    print("\t".join([field.name, field.type, str(field.length)]))
