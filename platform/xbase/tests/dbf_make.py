"""Writes a FoxPro table with memo file through the python dbf library, for the engine's tests.

Usage: dbf_make.py TABLE

Columns NAME C(12), QTY N(6,0), PRICE N(8,2), NOTE M; the rows are those the test expects.
"""
import sys

import dbf

table = dbf.Table(sys.argv[1], "NAME C(12); QTY N(6,0); PRICE N(8,2); NOTE M",
                  dbf_type="fp", codepage="utf8")
table.open(dbf.READ_WRITE)
table.append(("first", 12, 3.25, "a short note"))
table.append(("zweite \u00e4", -7, -0.5, "x" * 5000))
table.append(("gone", 0, 0, "deleted row"))
table.append(("", None, None, ""))
dbf.delete(table[2])
table.close()
