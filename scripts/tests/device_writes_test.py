#!/usr/bin/env python3
"""The device-write check against a small source tree: each way of writing to a device node in
a test, benchmark or script fails it, and reads, other files and the product's own code pass.

    device_writes_test.py"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                     "device_writes.py")

# (file, line, found): each line alone in its file of a tree of its own.
CASES = [
    ("disc/tests/a_test.cpp", 'run("xorriso -indev x -ls / 2>/dev/null");', True),
    ("service/tests/b_test.cpp", 'as("m", "cat " + f + " > /dev/null");', True),
    ("tests/run.sh", "make &>/dev/null", True),
    ("tests/run.sh", "make &>> /dev/null", True),
    ("tests/run.sh", "make >& /dev/null", True),
    ("tests/run.sh", "make 2>> '/dev/null'", True),
    ("tests/run.sh", 'make >|"/dev/null"', True),
    ("tests/run.sh", "echo failed > /dev/stderr", True),
    ("tests/run.sh", "exec 3<>/dev/tty", True),
    ("tests/run.sh", "echo x | tee -a log /dev/null", True),
    ("tests/run.sh", "dd if=a.img of=/dev/sdb bs=1M", True),
    ("bench/CMakeLists.txt", "execute_process(COMMAND x OUTPUT_FILE /dev/null)", True),
    ("bench/run.cpp", 'std::system("tar -cf - tree > /dev/null");', True),
    ("platform/tests/c_test.cpp", 'int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);', True),
    ("platform/tests/c_test.cpp", 'int fd = openat(AT_FDCWD, "/dev/zero", O_RDWR);', True),
    ("platform/tests/c_test.cpp", 'FILE* f = std::fopen("/dev/null", "w");', True),
    ("platform/tests/c_test.cpp", 'std::freopen("/dev/null", "a", stderr);', True),
    ("platform/tests/c_test.cpp", 'std::ofstream("/dev/null") << text;', True),
    ("platform/tests/c_test.cpp", 'std::ofstream out{"/dev/full"};', True),
    ("desktop/harness/probe.py", "subprocess.run(cmd, stdout=subprocess.DEVNULL)", True),
    ("desktop/harness/probe.py", "sink = open(os.devnull, 'w')", True),
    ("desktop/harness/probe.py", 'sink = open("/dev/null", "ab")', True),
    ("tools/fuzz/seed.sh", "cp a b 2>/dev/null", True),
    ("desktop/controls/shots.sh", "Xvfb :9 >/dev/null 2>&1 &", True),
    ("scripts/tool.py", 'os.system("x > /dev/null")', True),
    ("cmake/QrTests.cmake", 'add_test(NAME t COMMAND sh -c "x >/dev/null")', True),
    ("CMakeLists.txt", 'add_test(NAME t COMMAND sh -c "x 2>/dev/null")', True),
    # Reads, closed outputs, files in /dev/shm, and links are no write to a device.
    ("tests/run.sh", "qrhost >>log 2>&1 </dev/null &", False),
    ("tests/run.sh", "qrhost < /dev/null", False),
    ("tests/run.sh", 'head -c 4096 /dev/urandom >"$work/noise.bin"', False),
    ("tests/run.sh", "dd if=/dev/zero of=disk.img bs=1M count=1", False),
    ("tests/run.sh", 'kill -0 "$pid" 2>&- || break', False),
    ("tests/run.sh", "echo 3 > /proc/sys/vm/drop_caches", False),
    ("tests/run.sh", "ls > /dev/shm/qr-listing", False),
    ("tests/run.sh", "ln -sf /dev/null planted", False),
    ("tests/run.sh", 'getent group g > "$work/group"', False),
    ("platform/tests/c_test.cpp", 'int fd = ::open("/dev/null", O_RDONLY);', False),
    ("platform/tests/c_test.cpp", 'FILE* f = std::fopen("/dev/urandom", "rb");', False),
    ("platform/tests/c_test.cpp", 'EXPECT_EQ(read_private_file("/dev/zero", bytes), 1);', False),
    ("desktop/harness/probe.py", 'noise = open("/dev/urandom", "rb").read(16)', False),
    # The product's own code is not a test's.
    ("platform/security/run_program.cpp", 'int null = ::open("/dev/null", O_WRONLY);', False),
    ("service/job_methods.cpp", 'std::system("x 2>/dev/null");', False),
    ("README.md", "    make >/dev/null", False),
]


def check(root):
    return subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                          text=True)


class DeviceWriteCheck(unittest.TestCase):
    def test_each_line_is_found_or_passes(self):
        for path, line, found in CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write("# before\n" + line + "\n# after\n")
                done = check(root)
                self.assertEqual(done.returncode, 1 if found else 0, done.stdout + done.stderr)
                self.assertEqual(done.stdout.startswith(path + ":2: "), found, done.stdout)

    def test_a_tree_of_several_files_names_each_write_once(self):
        with tempfile.TemporaryDirectory() as root:
            files = {"tests/a.sh": "ok\nx >/dev/null\nok\ny 2>/dev/null\n",
                     "bench/b.sh": "z </dev/null\n", "tests/c.sh": "w &>/dev/null\n"}
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            done = check(root)
            self.assertEqual(done.returncode, 1)
            self.assertEqual([line.split(": ")[0] for line in done.stdout.splitlines()],
                             ["tests/a.sh:2", "tests/a.sh:4", "tests/c.sh:1"])


if __name__ == "__main__":
    unittest.main()
