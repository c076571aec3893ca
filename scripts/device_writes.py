#!/usr/bin/env python3
"""Fails when a test, benchmark or script writes to a device node: a shell redirect to one
(`>/dev/null`, `2>/dev/null`, `&>/dev/null`, `>/dev/stderr`), `tee` or `dd of=` onto one, a C++
open of one for writing, or Python's DEVNULL. Runs on a machine where the null device may be
anything but null (a container's, a sandbox's), and a write there is not the test's to make:
output a test does not want goes to its own folder, or its log, and a status is taken from
the command itself.

Reading a device (`</dev/null`, /dev/urandom as input) is no write and passes, as does a file
in /dev/shm (a memory file system, not a device).

    device_writes.py [--root SOURCE]

Prints one line "path:line: text" a write and exits 1 when it finds any."""

import argparse
import os
import re
import subprocess
import sys

# The check and its test name the forms they look for.
SELF = {"scripts/device_writes.py", "scripts/tests/device_writes_test.py"}

# Folders whose every file is a test, a benchmark or a script, at any depth or at the top.
TEST_FOLDER = "tests"
TOP_FOLDERS = ("bench/", "scripts/", "desktop/harness/", "tools/fuzz/", ".ci/")
# Files that are scripts wherever they lie, and the build files that hand tests their commands.
SCRIPT_SUFFIXES = (".sh", ".py", ".cmake")
BUILD_FILE = "CMakeLists.txt"

DEVICE = r"""["']?/dev/(?!shm/)"""
WRITES = [
    # A redirect of any descriptor or of both outputs, appending or not: a '>' before it.
    ("a redirect to a device", re.compile(r">\|?&?\s*" + DEVICE)),
    ("tee onto a device", re.compile(r"\btee\b[^|;&\n]*\s" + DEVICE)),
    ("dd onto a device", re.compile(r"\bof=" + DEVICE)),
    ("a command's output sent to a device", re.compile(r"\b(?:OUTPUT|ERROR)_FILE\s+" + DEVICE)),
    ("a device opened for writing",
     re.compile(r"\bopen(?:at)?\s*\((?:[^,()]*,)?\s*\"/dev/[^\"]*\"\s*,[^)]*\bO_(?:WRONLY|RDWR)\b")),
    ("a device opened for writing",
     re.compile(r"\b(?:f|fre)open\s*\(\s*\"/dev/[^\"]*\"\s*,\s*\"[^\"]*[wa+]")),
    ("a stream onto a device", re.compile(r"\bofstream\b[^;\"]*[({]\s*\"/dev/")),
    # subprocess opens it for reading and writing, whichever stream it stands for.
    ("Python's null device", re.compile(r"\bDEVNULL\b")),
    ("Python's open of a device for writing",
     re.compile(r"\bopen\s*\(\s*(?:os\.devnull|['\"]/dev/[^'\"]*['\"])\s*,\s*['\"][^'\"]*[wax+]")),
]


def in_scope(path):
    if path in SELF:
        return False
    if TEST_FOLDER in path.split("/")[:-1] or path.startswith(TOP_FOLDERS):
        return True
    return path.endswith(SCRIPT_SUFFIXES) or os.path.basename(path) == BUILD_FILE


def source_files(root):
    """The source tree's files, relative to it: git's when it is a work tree (so a build
    folder inside it is not read), else every file outside hidden and build folders."""
    if os.path.exists(os.path.join(root, ".git")):
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True)
        return sorted(p for p in listed.stdout.decode().split("\0") if p)
    found = []
    for folder, folders, names in os.walk(root):
        folders[:] = [f for f in folders if not f.startswith((".", "build", "__pycache__"))]
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def writes_in(root, path):
    try:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except (UnicodeDecodeError, FileNotFoundError, IsADirectoryError):
        return []  # a binary fixture, or a file listed but deleted meanwhile
    return [(number, kind, line.strip()) for number, line in enumerate(lines, 1)
            for kind, pattern in WRITES if pattern.search(line)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    args = parser.parse_args()
    found = [(path, *hit) for path in source_files(args.root) if in_scope(path)
             for hit in writes_in(args.root, path)]
    for path, number, kind, text in found:
        print(f"{path}:{number}: {kind}: {text}")
    if found:
        print(f"{len(found)} writes to a device node in tests, benchmarks or scripts: send the "
              "output to the test's own folder or its log, or take the status alone",
              file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
