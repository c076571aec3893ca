#!/usr/bin/python3
"""Holds a job at a known point from a shell script, as the window tests' held_reads.h does:
the kernel's permission events (fanotify) stop the first read of a file, or the first listing
of a folder, by whatever process, until this program is ended (SIGTERM or SIGINT); then that
read and every later one pass. With --all every read until then is held, not only the first:
two threads that both list a folder (a backup's walk and its count) both wait.

    held_read.py [--all] PATH    (as root: permission events need CAP_SYS_ADMIN)

Prints "watching" on its own line once the watch is set (a read from then on is caught), and
"held" once a read is held. Whatever way it ends, the kernel lets the
held readers go when the watch's descriptor closes, so a reader never stays held.
"""
import ctypes
import os
import select
import signal
import struct
import sys

FAN_CLOEXEC = 0x01
FAN_CLASS_CONTENT = 0x04
FAN_MARK_ADD = 0x01
FAN_ACCESS_PERM = 0x00020000
FAN_ONDIR = 0x40000000
FAN_ALLOW = 0x01
AT_FDCWD = -100
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len, mask, fd, pid.
METADATA = struct.Struct("=IBBHQii")

libc = ctypes.CDLL(None, use_errno=True)
libc.fanotify_init.argtypes = [ctypes.c_uint, ctypes.c_uint]
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                               ctypes.c_char_p]


def answer(group, fd):
    try:
        os.write(group, struct.pack("=iI", fd, FAN_ALLOW))
    finally:
        os.close(fd)


def main():
    arguments = sys.argv[1:]
    hold_all = arguments[:1] == ["--all"]
    if hold_all:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.exit("usage: held_read.py [--all] PATH")
    path = arguments[0]
    group = libc.fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, os.O_RDONLY)
    if group < 0:
        sys.exit("held_read.py: no permission events: " + os.strerror(ctypes.get_errno()))
    # A folder's listing is a read of the folder, reported only when asked for.
    mask = FAN_ACCESS_PERM | (FAN_ONDIR if os.path.isdir(path) else 0)
    if libc.fanotify_mark(group, FAN_MARK_ADD, mask, AT_FDCWD, os.fsencode(path)) != 0:
        sys.exit("held_read.py: %s: %s" % (path, os.strerror(ctypes.get_errno())))
    print("watching", flush=True)
    ending = []
    signal.signal(signal.SIGTERM, lambda *_: ending.append(1))
    signal.signal(signal.SIGINT, lambda *_: ending.append(1))
    held = []
    while not ending:
        try:
            ready, _, _ = select.select([group], [], [], 0.5)
        except InterruptedError:
            continue
        if not ready:
            continue
        buffer = os.read(group, 4096)
        at = 0
        while at + METADATA.size <= len(buffer):
            length, _, _, _, _, fd, _ = METADATA.unpack_from(buffer, at)
            at += length or len(buffer)
            if fd < 0:
                continue
            if not held or hold_all:
                held.append(fd)
                if len(held) == 1:
                    print("held", flush=True)
            else:
                answer(group, fd)
    for fd in held:
        answer(group, fd)
    os.close(group)


if __name__ == "__main__":
    main()
