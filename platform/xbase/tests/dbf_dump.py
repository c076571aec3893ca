"""Prints a table as read by an outside library, for the engine's tests.

Usage: dbf_dump.py dbfread|dbf TABLE

One line per row in file order: "*" for a deleted row or " " for a live one, then one
tab-separated value per column: "s:" and the hex of a text's UTF-8 bytes (trailing blanks
dropped; an empty memo is an empty text), "n:" and a number, or "-" for a blank number.
"""
import sys


def show(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        return "s:" + value.rstrip(" ").encode("utf-8", "surrogateescape").hex()
    if isinstance(value, bool):
        return "b:%d" % value
    if isinstance(value, int):
        return "n:%d" % value
    return "n:%.10g" % value


def with_dbfread(path):
    import dbfread

    table = dbfread.DBF(path, encoding="utf-8", char_decode_errors="surrogateescape",
                        ignore_missing_memofile=False, raw=False)
    memo = {f.name for f in table.fields if f.type == "M"}
    # dbfread lists live and deleted rows apart; put them back in file order by reading the
    # deletion marks.
    live = iter(table.records)
    gone = iter(table.deleted)
    marks = []
    with open(path, "rb") as f:
        head = f.read(32)
        count = int.from_bytes(head[4:8], "little")
        header_length = int.from_bytes(head[8:10], "little")
        record_length = int.from_bytes(head[10:12], "little")
        for i in range(count):
            f.seek(header_length + i * record_length)
            marks.append(f.read(1) == b"*")
    for deleted in marks:
        record = next(gone) if deleted else next(live)
        values = [("" if k in memo and v is None else v) for k, v in record.items()]
        print(("*" if deleted else " ") + "\t".join([""] + [show(v) for v in values]))


def with_dbf(path):
    import dbf

    table = dbf.Table(path, codepage="utf8")
    table.open(dbf.READ_ONLY)
    try:
        for record in table:
            values = [record[name] for name in dbf.field_names(table)]
            mark = "*" if dbf.is_deleted(record) else " "
            print(mark + "\t".join([""] + [show(v) for v in values]))
    finally:
        table.close()


if __name__ == "__main__":
    {"dbfread": with_dbfread, "dbf": with_dbf}[sys.argv[1]](sys.argv[2])
