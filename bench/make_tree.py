#!/usr/bin/env python3
"""Writes the benchmark tree: FILES files of about TOTAL_MB megabytes in all, spread over
folders; four fifths are text, the rest blobs, half of them random and half zeros."""
import os
import random
import sys


def main():
    root, total_mb, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(20261214)
    words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10)))
             for _ in range(5000)]
    average = total_mb * 1_000_000 // count
    # A pool of text to cut pieces from: generating words per file would take longer than
    # the backup itself.
    pool_lines = []
    size = 0
    while size < 8_000_000:
        line = ' '.join(rng.choice(words) for _ in range(rng.randint(4, 16))) + '\n'
        pool_lines.append(line)
        size += len(line)
    pool = ''.join(pool_lines).encode()
    for i in range(count):
        folder = os.path.join(root, 'd%02d' % (i % 37), 's%d' % (i % 5))
        os.makedirs(folder, exist_ok=True)
        n = max(1, int(average * rng.uniform(0.2, 1.8)))
        kind = i % 10
        if kind < 8:
            start = rng.randrange(0, len(pool) - 1)
            data = (pool[start:] + pool)[:n]
            name = 'f%05d.txt' % i
        elif kind == 8:
            data = os.urandom(n)
            name = 'f%05d.bin' % i
        else:
            data = bytes(n)
            name = 'f%05d.zero' % i
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
