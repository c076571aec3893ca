#!/usr/bin/env python3
"""Compares two trees entry by entry: kind, content, modification time (whole seconds),
permissions and DOS attributes. The top folders are compared by
their contents. Prints the differences; exit status 1 when any."""
import hashlib
import os
import sys


def dos_attributes(path):
    """The DOS attributes but the archive one: a backup clears it on the source once the file
    is stored, a restore brings back the attributes as stored. No record reads as none."""
    try:
        value = os.getxattr(path, 'user.DOSATTRIB', follow_symlinks=False)
    except OSError:
        return 0
    return int(value.split(b'\0')[0], 16) & ~0x20


def describe(path):
    st = os.lstat(path)
    # Whole seconds from the nanoseconds: the float st_mtime rounds ...281.999999904 up to
    # ...282, while a restore that keeps whole seconds (tar) sets ...281.
    out = [oct(st.st_mode), st.st_mtime_ns // 10**9]
    if os.path.isfile(path) and not os.path.islink(path):
        h = hashlib.sha1()
        with open(path, 'rb') as f:
            for block in iter(lambda: f.read(1 << 20), b''):
                h.update(block)
        out.append(h.hexdigest())
    out.append('attributes %x' % dos_attributes(path))
    return out


def entries(root):
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = describe(path)
    return found


def main():
    a, b = entries(sys.argv[1]), entries(sys.argv[2])
    problems = [k for k in sorted(set(a) | set(b)) if a.get(k) != b.get(k)]
    for k in problems[:20]:
        print('differs: %s\n  source   %s\n  restored %s' % (k, a.get(k), b.get(k)))
    print('%d entries compared, %d differ' % (len(a), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
