"""Prints the columns of a table as an outside library reads them, for the selection's tests.

Usage: table_layout.py dbfread|dbf TABLE

One line "NAME TYPE LENGTH DECIMALS" per column in file order, then "record LENGTH" and
"rows COUNT".
"""
import sys


def with_dbfread(path):
    import dbfread

    table = dbfread.DBF(path, encoding="utf-8", ignore_missing_memofile=False)
    for f in table.fields:
        print(f.name, f.type, f.length, f.decimal_count)
    print("record", table.header.recordlen)
    print("rows", len(list(table)))


def with_dbf(path):
    import dbf

    table = dbf.Table(path, codepage="utf8")
    table.open(dbf.READ_ONLY)
    try:
        for name in dbf.field_names(table):
            info = table.field_info(name)
            print(name.upper(), chr(info.field_type) if isinstance(info.field_type, int)
                  else str(info.field_type)[-1], info.length, info.decimal)
        print("record", table.record_length)
        print("rows", len(table))
    finally:
        table.close()


if __name__ == "__main__":
    {"dbfread": with_dbfread, "dbf": with_dbf}[sys.argv[1]](sys.argv[2])
