"""Writes an ANSI-labelled tape image (ansi_tape.py OUT ascii|ebcdic): VOL1, HDR1 and HDR2
labels of 80 bytes each in their own blocks, a filemark, one data block and a filemark; the
EBCDIC form encodes the labels with code page 037."""

import sys

import simh_tape


def field(text, width):
    return text.ljust(width)[:width]


def labels(ebcdic):
    owner = "    " + field("QROWNER", 10) if ebcdic else field("QROWNER", 14)
    vol1 = "VOL1" + field("QR0001", 6) + " " + " " * 26 + owner + " " * 28 + "3"
    hdr1 = ("HDR1" + field("BACKUP.DATA", 17) + field("QR0001", 6) + "0001" + "0001" +
            "0001" + "00" + " 99032" + "0" + "01001" + " " + "000000" +
            field("QUORKEEPER", 13) + " " * 7)
    hdr2 = "HDR2" + ("D" if ebcdic else "F") + "32768" + "00080" + " " * 65
    return [s.ljust(80)[:80] for s in (vol1, hdr1, hdr2)]


def main(out, kind):
    ebcdic = kind == "ebcdic"
    encoding = "cp037" if ebcdic else "ascii"
    records = [text.encode(encoding) for text in labels(ebcdic)]
    records += [None, b"DATA" * 64, None, None]
    simh_tape.write_tap(out, records)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
