"""Writes tapes in the older product's legacy tagged format, as SIMH tape images, from a JSON
description (legacy_writer.py SPEC.json). Written from the format's tables:

Volume header block (1024 bytes, little-endian): 2 compressed flag; 3 bit 0x10 enciphered;
8 DOS date; 10 DOS time; 12 volume number; 16 "HDR1"; 20 set name (36); 56 and 68 the tag
"<<QuOrLiTh>>"; 80 volume name (64); 382 the key check (8 bytes, enciphered with the key).

The item stream: per item a record (long form 384 bytes: 0 data length, 4 DOS date, 6 DOS
time, 13 attributes, 14 0xFF, 96 skip count, 116 the tag, 128 the name; short form 128
bytes: the name at 14), then the skipped bytes, then the data. It is cut into data blocks;
a compressed block holds the compressed length at 8 and the QIC-122 stream from 12. An
enciphered block is enciphered whole with Blowfish, each 8-byte group read as two
little-endian 32-bit halves.

A volume ends with a filemark, a label block ("EOV1" when the set continues on the next
volume, else "EOF1") and a filemark.
"""

import json
import struct
import sys
import warnings

import qic122
import simh_tape

TAG = b"<<QuOrLiTh>>"
KEY_CHECK = b"QrKeyChk"
HEADER_BLOCK = 1024


def blowfish_encipher(key, data):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        enc = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
    data = data + b"\0" * (-len(data) % 8)
    # The published cipher reads the halves big-endian; these tapes read them little-endian.
    swapped = b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))
    out = enc.update(swapped) + enc.finalize()
    return b"".join(out[i:i + 4][::-1] for i in range(0, len(out), 4))


def put(buf, at, data):
    buf[at:at + len(data)] = data


def volume_header(spec, number, label=b"HDR1"):
    block = bytearray(HEADER_BLOCK)
    block[2] = 1 if spec.get("compressed") else 0
    block[3] = 0x10 if spec.get("key") is not None else 0
    struct.pack_into("<HH", block, 8, spec["dos_date"], spec["dos_time"])
    block[12] = number
    put(block, 16, label)
    put(block, 20, spec["set_name"].encode()[:35])
    put(block, 56, TAG)
    put(block, 68, TAG)
    put(block, 80, spec["volume_name"].encode()[:63])
    if spec.get("key"):
        put(block, 382, blowfish_encipher(spec["key"].encode(), KEY_CHECK))
    elif spec.get("key") == "":
        put(block, 382, KEY_CHECK)
    return bytes(block)


def label_block(label):
    block = bytearray(HEADER_BLOCK)
    put(block, 16, label)
    return bytes(block)


def record(item, length):
    name = item["name"].encode()
    skip = item.get("skip", 0)
    attributes = 0x10 if item.get("directory") else 0
    if item.get("short"):
        rec = bytearray(128)
        put(rec, 14, name[:79])
    else:
        rec = bytearray(384)
        rec[14] = 0xFF
        put(rec, 128, name[:255])
    struct.pack_into("<iHH", rec, 0, length, item["dos_date"], item["dos_time"])
    rec[13] = attributes
    struct.pack_into("<I", rec, 96, skip)
    put(rec, 116, TAG)
    return bytes(rec) + b"\xAA" * skip


def item_stream(spec):
    out = bytearray()
    for item in spec["items"]:
        out += b"\x55" * item.get("garbage_before", 0)
        data = b""
        if item.get("file"):
            with open(item["file"], "rb") as f:
                data = f.read()
        out += record(item, len(data))
        out += data
    return bytes(out)


def data_blocks(spec, payload):
    compressed = spec.get("compressed")
    size = spec.get("block_payload", 16384 if compressed else 32768)
    blocks = []
    for i in range(0, len(payload), size):
        chunk = payload[i:i + size]
        if compressed:
            stream = qic122.compress(chunk)
            block = struct.pack("<IIi", len(blocks), 0, len(stream)) + stream
        else:
            block = chunk
        if spec.get("key"):
            block = blowfish_encipher(spec["key"].encode(), block)
        blocks.append(block)
    return blocks


def main(path):
    with open(path) as f:
        spec = json.load(f)
    blocks = data_blocks(spec, item_stream(spec))
    per_volume = spec.get("blocks_per_volume") or max(len(blocks), 1)
    volumes = [blocks[i:i + per_volume] for i in range(0, len(blocks), per_volume)] or [[]]
    for number, volume in enumerate(volumes):
        last = number == len(volumes) - 1
        records = [volume_header(spec, number)] + volume
        records += [None, label_block(b"EOF1" if last else b"EOV1"), None]
        simh_tape.write_tap("%s.%d.tap" % (spec["out"], number + 1), records)


if __name__ == "__main__":
    main(sys.argv[1])
