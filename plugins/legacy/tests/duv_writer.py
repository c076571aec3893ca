#!/usr/bin/python3
"""Writes legacy backup sets as DUV archive files, for the tests of the reader.

Written from the published layout of the volume-table entry (QIC-113 with the vendor
extensions), of the DOS and extended entry formats with their directory and data sections,
and of the directory copy work file; compressed frames come from an independent QIC-122
compressor. Usage: duv_writer.py FIXTURE FOLDER. Writes the archives (001SET.DUV,
002SET.DUV, ...), a directory copy in FOLDER/index where the fixture has one, and MANIFEST:
a line "error N" with the reader's expected error code, then one line per file: its full
path, its size and its contents in hexadecimal.
"""

import os
import struct
import sys

sys.path.insert(0, os.environ.get("QR_QIC122_DIR", os.path.dirname(__file__)))
import qic122  # noqa: E402

SEGMENT = 29696
HEADER = 128
MARKER = b"\xcc\x33\xcc\x33"
STAMP_2003 = ((2003 - 1970) << 25) + ((((4 * 31 + 1) * 24 + 14) * 60 + 24) * 60 + 3)

# Volume flags.
MULTI = 0x02
SPANNING = 0x10
DIR_LAST = 0x20
VENDOR = 0x01


def volume_entry(flags=0, sequence=1, dir_size=0, data_size=0, compression=0, os_type=1,
                 signature=b"VTBL", vendor=b"", old_layout=False, start=3):
    e = bytearray(128)
    e[0:4] = signature
    struct.pack_into("<HH", e, 4, start, start + 10)
    desc = b"Test set"
    e[8:8 + len(desc)] = desc
    struct.pack_into("<I", e, 52, STAMP_2003)
    e[56] = flags
    e[57] = sequence
    e[58:58 + len(vendor)] = vendor
    e[84:92] = b"\0" * 8
    struct.pack_into("<I", e, 92, dir_size)
    if old_layout:
        struct.pack_into("<I", e, 96, data_size)
        e[100] = 6
        e[101] = 22
        e[102:108] = b"DRIVEC"
        e[118] = 3
        e[120] = compression
        e[121] = 0
        e[125] = 0
    else:
        struct.pack_into("<Q", e, 96, data_size)
        struct.pack_into("<H", e, 104, 0x0616)
        e[106:112] = b"DRIVEC"
        e[122] = 3
        e[124] = compression
        e[125] = os_type
    return bytes(e)


def dos_entry(name, dirs, data, flags=0x02, stream=b"", last=False):
    """A data-section entry: marker, fixed part, name, path, contents (data + stream)."""
    name = name.encode()
    path = b"\0".join(d.encode() for d in dirs)
    if stream:
        length = 19
    else:
        length = 10
    contents = data + stream
    size = 7 + length + len(name) + len(path) + len(contents)
    if last:
        flags |= 0x80
    fixed = bytearray(length)
    fixed[0] = flags
    struct.pack_into("<II", fixed, 1, STAMP_2003, size)
    if stream:
        fixed[10:14] = b"QRX2"
        fixed[14] = 3
        struct.pack_into("<I", fixed, 15, len(stream))
    return (MARKER + bytes([length]) + bytes(fixed) + bytes([len(name)]) + name +
            bytes([len(path)]) + path + contents)


def dos_directory_entry(name, dirs, last=False):
    return dos_entry(name, dirs, b"", flags=0x22, last=last)


STREAM_MARKER = b"\x99\x66\x99\x66"
TIME_2003 = 1051885443  # 2003-05-02 14:24:03 UTC


def section(stype, data=b"", stream_length=0xFFFFFFFFFFFFFFFF, name=""):
    n = name.encode("utf-16-le")
    return struct.pack("<HQH", stype, stream_length, len(data)) + data + struct.pack("<H", len(n)) + n


def blanked(sections):
    """The sections as a data section without complete headers holds them: only the type
    words are kept, every other byte is zero (the directory copy has the real ones)."""
    out = bytearray(len(sections))
    pos = 0
    while pos < len(sections):
        out[pos:pos + 2] = sections[pos:pos + 2]
        data_length = struct.unpack_from("<H", sections, pos + 10)[0]
        name_length = struct.unpack_from("<H", sections, pos + 12 + data_length)[0]
        pos += 12 + data_length + 2 + name_length
    return bytes(out)


def section_time(seconds, minutes=0):
    return struct.pack("<Ii", seconds, minutes << 20)


def extended_parts(name, dirs, data, directory=False, label=False, extra=None, last=False):
    """An extended entry as (fixed header, sections, path, streams): the name on a type-4
    section; with `last`, a type-2 section whose bit 4 marks the last entry of its section."""
    attributes = 0x10 if directory else 0x20
    times = section_time(TIME_2003 + 60) + section_time(TIME_2003 + 120) + section_time(TIME_2003)
    sections = section(4, bytes([attributes, 0, 0, 0]) + times, name=name)
    sections += section(7, stream_length=len(data or b""))
    if extra is not None:
        sections += section(3, stream_length=len(extra))
    if last:
        sections += section(2, bytes([0x10, 0, 0, 0]) + section_time(TIME_2003 + 600))
    units = [0] + [c for i, d in enumerate(dirs) for c in ([0] if i else []) + [ord(x) for x in d]] + [0]
    if not dirs:
        units = [0, 0]
    path = b"".join(struct.pack("<H", u) for u in units)
    flags = (0x01 if directory else 0) | (0x40 if label else 0)
    fixed = struct.pack("<HQHHB", 13 + len(sections), len(data or b""), len(path), 0, flags)
    streams = b""
    if extra is not None:
        streams += STREAM_MARKER + struct.pack("<H", 3) + extra
    streams += STREAM_MARKER + struct.pack("<H", 7) + (data or b"")
    return fixed, sections, path, streams


def extended_entry(name, dirs, data, directory=False, label=False, extra=None, last=False,
                   without_headers=False):
    """A data-section entry of the extended format."""
    fixed, sections, path, streams = extended_parts(name, dirs, data, directory, label, extra, last)
    if without_headers:
        fixed, sections = bytes(len(fixed)), blanked(sections)
    return MARKER + fixed + sections + path + streams


EXTENDED_FILES = [("", [], None), ("PROJ", [], None), ("README.TXT", ["PROJ"], b"ab\n"),
                  ("EMPTY.DAT", ["PROJ"], b""), ("TEXT.TXT", ["PROJ", "SUB"], b"lorem ipsum " * 300)]


def extended_entry_args(i, files, mark_last):
    name, dirs, data = files[i]
    last = mark_last and i == len(files) - 1
    if data is None:
        return (name, dirs, b"", True, i == 0, None, last)
    return (name, dirs, data, False, False, b"xyz" * 5 if name == "README.TXT" else None, last)


def extended_data_section(files, without_headers=False, mark_last=False):
    """The data section, its manifest, and the directory copy's entries (fixed headers and
    sections in data-section order)."""
    out = bytearray()
    copy = bytearray()
    manifest = []
    for i, (name, dirs, data) in enumerate(files):
        args = extended_entry_args(i, files, mark_last)
        if data is not None:
            manifest.append(("".join(d + "\\" for d in dirs) + name, data))
        fixed, sections, _, _ = extended_parts(*args)
        copy += fixed + sections
        out += extended_entry(*args, without_headers=without_headers)
    return bytes(out), manifest, bytes(copy)


def extended(folder, vendor=b"", copy_in=None):
    data, manifest, copy = extended_data_section(EXTENDED_FILES, without_headers=copy_in is not None)
    head = volume_entry(os_type=5, data_size=len(data), vendor=vendor)
    write(folder, [head + data], manifest)
    if copy_in is not None:
        # The copy begins with a header: the volume's entry padded with 128 zero bytes.
        os.makedirs(copy_in, exist_ok=True)
        with open(os.path.join(copy_in, "%08X.113" % STAMP_2003), "wb") as f:
            f.write(head + b"\0" * 128 + copy)


def extended_marked(folder):
    """An extended volume whose last entries carry the type-2 mark: in the directory section
    the marked entry is followed by bytes that are no entry, in the data section by an entry
    that is not to be read."""
    data, manifest, directory = extended_data_section(EXTENDED_FILES, mark_last=True)
    data += extended_entry("HIDDEN.TXT", [], b"never listed")
    directory += b"\xff" * 40
    head = volume_entry(os_type=5, data_size=len(data), dir_size=len(directory),
                        vendor=b"\0\0\0\0QRXE")
    write(folder, [head + directory + data], manifest)


def directory_section(listings):
    """The DOS directory section: the root's listing, then each folder's in turn, no paths.

    `listings` is a list of listings, each a list of (name, is_folder, size). The last entry
    of a listing has flag bit 6, the last of the section bit 7; a length byte 0 ends it."""
    out = bytearray()
    for li, listing in enumerate(listings):
        for ei, (name, folder, size) in enumerate(listing):
            flags = 0x02 | (0x20 if folder else 0)
            if ei == len(listing) - 1:
                flags |= 0x40
                if li == len(listings) - 1:
                    flags |= 0x80
            fixed = bytearray(10)
            fixed[0] = flags
            struct.pack_into("<II", fixed, 1, STAMP_2003, size)
            out += bytes([10]) + fixed + bytes([len(name)]) + name.encode()
    return bytes(out + b"\0")


def sample_directory():
    """The directory section of sample_files(), with the listing order it implies."""
    return directory_section([
        [("DOCS", True, 0), ("BIG.BIN", False, 70000)],
        [("README.TXT", False, 3), ("EMPTY.DAT", False, 0), ("SUB", True, 0)],
        [("TEXT.TXT", False, 1840)],
    ])


def segment_padding(length):
    """Zero bytes up to the start of the next segment."""
    return b"\0" * ((-length) % SEGMENT)


def compressed_segments(stream, mode):
    """Segments of a compressed volume: header, a QIC-122 frame first, then stored frames."""
    out = bytearray()
    pos = 0
    while pos < len(stream):
        seg = bytearray()
        if mode == 4:
            seg += struct.pack("<I", 0x12345678)
        seg += struct.pack("<Q" if mode != 1 else "<I", pos)
        chunk = stream[pos:pos + 4000]
        packed = qic122.compress(chunk)
        seg += struct.pack("<H", len(packed)) + packed
        pos += len(chunk)
        while pos < len(stream) and SEGMENT - len(seg) > 2 + 20:
            n = min(SEGMENT - len(seg) - 2, len(stream) - pos, 0x7FFF, 5000)
            seg += struct.pack("<H", 0x8000 | n) + stream[pos:pos + n]
            pos += n
        seg += b"\0" * (SEGMENT - len(seg))
        out += seg
    return bytes(out)


def sample_files():
    text = b"The quick brown fox jumps over the lazy dog.\n" * 40
    big = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(70000))
    return [
        ("", [], None),
        ("DOCS", [], None),
        ("README.TXT", ["DOCS"], b"ab\n"),
        ("EMPTY.DAT", ["DOCS"], b""),
        ("TEXT.TXT", ["DOCS", "SUB"], text),
        ("BIG.BIN", [], big),
    ]


def data_section(files, stream_file=None):
    out = bytearray()
    manifest = []
    for i, (name, dirs, data) in enumerate(files):
        last = i == len(files) - 1
        if data is None:
            out += dos_directory_entry(name, dirs, last=last)
            continue
        extra = b""
        if stream_file == name:
            extra = bytes(range(100))
        out += dos_entry(name, dirs, data, stream=extra, last=last)
        path = "C:\\" + "".join(d + "\\" for d in dirs) + name
        manifest.append((path, data))
    return bytes(out), manifest


def write(folder, archives, manifest, error=0):
    for i, data in enumerate(archives):
        with open(os.path.join(folder, "%03XSET.DUV" % (i + 1)), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "MANIFEST"), "w") as f:
        f.write("error %d\n" % error)
        for path, data in manifest:
            f.write("%s\t%d\t%s\n" % (path, len(data), data.hex()))


def simple(folder, flags=0, compression=0, mode=0, old_layout=False, with_directory=True,
           stream_file=None, **entry):
    data, manifest = data_section(sample_files(), stream_file)
    directory = sample_directory() if with_directory else b""
    if flags & DIR_LAST:
        # The directory of a directory-last volume starts on a segment of its own.
        body = data + segment_padding(len(data)) + directory
    else:
        body = directory + data
    if mode:
        body = compressed_segments(body, mode)
    head = volume_entry(flags=flags, dir_size=len(directory), data_size=len(data),
                        compression=compression, old_layout=old_layout, **entry)
    write(folder, [head + body], manifest)
    return head, body, manifest


def two_cartridges(folder, second_sequence=2, directory_last=False):
    data, manifest = data_section(sample_files())
    cut = len(data) // 2 + 17  # inside a file's contents
    flags = DIR_LAST if directory_last else 0
    tail = b""
    dir_size = 0
    if directory_last:
        # The directory of a spanning volume carries its own length, which counts itself.
        entries = sample_directory()
        directory = struct.pack("<I", 4 + len(entries)) + entries
        rest = len(data) - cut
        tail = segment_padding(rest) + directory
        dir_size = len(directory)
    first = volume_entry(flags=MULTI | flags, sequence=1, data_size=cut, dir_size=dir_size)
    second = volume_entry(flags=flags, sequence=second_sequence, data_size=len(data),
                          dir_size=dir_size)
    write(folder, [first + data[:cut], second + data[cut:] + tail], manifest)


def two_cartridges_extended(folder):
    """An extended directory-last volume on two cartridges. Its directory ends in filler: an
    entry whose first section type word is "LT", followed by bytes that are no entry."""
    data, manifest, headers = extended_data_section(EXTENDED_FILES)
    cut = len(data) // 2 + 5
    filler = struct.pack("<HQHHB", 13 + 64, 0, 0, 0, 0) + b"LT" + b"\xee" * 62
    directory = headers + filler
    vendor = b"\0\0\0\0QRXE"
    first = volume_entry(flags=MULTI | DIR_LAST, sequence=1, data_size=cut,
                         dir_size=len(directory), os_type=5, vendor=vendor)
    second = volume_entry(flags=DIR_LAST, sequence=2, data_size=len(data),
                          dir_size=len(directory), os_type=5, vendor=vendor)
    rest = data[cut:]
    write(folder, [first + data[:cut], second + rest + segment_padding(len(rest)) + directory],
          manifest)


def damaged(folder, name):
    errors = {"signature": 1, "enciphered": 25, "compression": 4, "vendor": 2,
              "extended": 22, "truncated": 28, "lying_size": 1, "section_type": 1,
              "header_length": 17, "missing_next": 15, "wrong_sequence": 15}
    if name in ("section_type", "header_length"):
        good = extended_entry("A.TXT", [], b"abc")
        bad = bytearray(good)
        if name == "section_type":
            struct.pack_into("<H", bad, 4 + 15, 12)
        else:
            struct.pack_into("<H", bad, 4, 0xFFFF)
        data = good + bytes(bad)
        write(folder, [volume_entry(os_type=5, data_size=len(data), vendor=b"\0\0\0\0QRXE") + data], [])
    elif name == "lying_size":
        entry = bytearray(dos_entry("A.TXT", [], b"abcdef"))
        struct.pack_into("<I", entry, 4 + 1 + 5, 10)
        data = dos_entry("ROOT", [], b"") + bytes(entry)
        write(folder, [volume_entry(data_size=len(data)) + data], [])
    elif name == "missing_next":
        two_cartridges(folder)
        os.remove(os.path.join(folder, "002SET.DUV"))
    elif name == "wrong_sequence":
        two_cartridges(folder, second_sequence=3)
    else:
        entry = {"signature": {"signature": b"ABCD"},
                 "enciphered": {"compression": 0x18},
                 "compression": {"compression": 0x82},
                 "vendor": {"flags": VENDOR},
                 "extended": {"os_type": 5},
                 "truncated": {}}[name]
        head, body, manifest = simple(folder, **entry)
        if name == "truncated":
            body = body[:len(body) - 30000]
        write(folder, [head + body], [], 0)
    with open(os.path.join(folder, "MANIFEST"), "r+") as f:
        rest = f.read().split("\n", 1)[1]
        f.seek(0)
        f.truncate()
        f.write("error %d\n%s" % (errors[name], rest if name in ("missing_next", "wrong_sequence", "truncated") else ""))


def main():
    fixture, folder = sys.argv[1], sys.argv[2]
    if fixture == "dos":
        simple(folder)
    elif fixture == "dos_stream":
        simple(folder, stream_file="README.TXT")
    elif fixture == "dir_last":
        simple(folder, flags=DIR_LAST)
    elif fixture == "compressed":
        simple(folder, compression=0x81, mode=2)
    elif fixture == "compressed_spanning":
        simple(folder, flags=SPANNING, compression=0x81, mode=4)
    elif fixture == "old_layout":
        simple(folder, compression=0x81, mode=1, old_layout=True)
    elif fixture == "extended":
        extended(folder, vendor=b"\0\0\0\0QRXE")
    elif fixture == "extended_copy":
        extended(folder, copy_in=os.path.join(folder, "index"))
    elif fixture == "two_cartridges":
        two_cartridges(folder)
    elif fixture == "two_cartridges_dir_last":
        two_cartridges(folder, directory_last=True)
    elif fixture == "two_cartridges_extended":
        two_cartridges_extended(folder)
    elif fixture == "extended_marked":
        extended_marked(folder)
    elif fixture.startswith("damaged_"):
        damaged(folder, fixture[len("damaged_"):])
    else:
        sys.exit("unknown fixture " + fixture)


if __name__ == "__main__":
    main()
