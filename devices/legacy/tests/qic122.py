"""A QIC-122 (LZS) compressor written from the published bit layout.

Bits are written most significant first. A literal is 0 and the byte; a string is 1, then 1 and
a 7-bit offset (1 to 127) or 0 and an 11-bit offset (1 to 2047), then its length: 00, 01, 10
for 2, 3, 4; 1100, 1101, 1110 for 5, 6, 7; 1111 then 4-bit groups for 8 and more (a group of
15 continues). The end marker is 1 1 0000000; the last byte is padded with zero bits."""

WINDOW = 2047
MAX_LENGTH = 1024
CANDIDATES = 24


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def bits(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.count = 0

    def finish(self):
        if self.count:
            self.out.append(self.acc << (8 - self.count))
            self.acc = 0
            self.count = 0
        return bytes(self.out)


def write_length(w, length):
    if length <= 4:
        w.bits(length - 2, 2)
    elif length <= 7:
        w.bits(0b11, 2)
        w.bits(length - 5, 2)
    else:
        w.bits(0b1111, 4)
        rest = length - 8
        while rest >= 15:
            w.bits(15, 4)
            rest -= 15
        w.bits(rest, 4)


def compress(data):
    """One record: the data, then the end marker."""
    w = BitWriter()
    table = {}
    i = 0
    n = len(data)
    while i < n:
        best_len, best_off = 0, 0
        if i + 2 <= n:
            key = data[i:i + 2]
            for j in reversed(table.get(key, [])[-CANDIDATES:]):
                off = i - j
                if off > WINDOW:
                    break
                length = 0
                limit = min(MAX_LENGTH, n - i)
                while length < limit and data[j + length] == data[i + length]:
                    length += 1
                if length > best_len:
                    best_len, best_off = length, off
        step = best_len if best_len >= 2 else 1
        if best_len >= 2:
            w.bits(1, 1)
            if best_off < 128:
                w.bits(1, 1)
                w.bits(best_off, 7)
            else:
                w.bits(0, 1)
                w.bits(best_off, 11)
            write_length(w, best_len)
        else:
            w.bits(0, 1)
            w.bits(data[i], 8)
        for k in range(i, i + step):
            if k + 2 <= n:
                table.setdefault(data[k:k + 2], []).append(k)
        i += step
    w.bits(0b11, 2)
    w.bits(0, 7)
    return w.finish()
