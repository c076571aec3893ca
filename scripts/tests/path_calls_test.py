#!/usr/bin/env python3
"""The path-call check against small sources built with the project's compiler: a listed call
passes, and each way of adding a path call (or changing a listed one's flags) fails it.

    path_calls_test.py COMPILER"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                     "path_calls.py")
COMPILER = "c++"

HEADERS = {
    "platform/xbase/file_io.h": """#pragma once
namespace qr::xbase {
int open_shared(const char* path, int access);
}
""",
    "foundation/file_handle.h": """#pragma once
namespace qr {
class file_handle {
 public:
  int open(const char* path, const char* mode);
};
}
""",
}

# The service's source as listed: one call, whose reason holds for these flags only.
BASE = """#include <fcntl.h>
#include "platform/xbase/file_io.h"
#include "foundation/file_handle.h"
namespace qr::service {
const char* script_path();
int open_named_script() {
  const char* path = script_path();
  return ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}
%s
}
"""
LIST = ("service/job_methods.cpp | service::open_named_script | "
        "::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK) | "
        "user: the script a caller names, opened as the caller (no link, never blocking)\n")

# Each added to the source alone; each must fail the check. (name, includes, code)
ADDED = [
    ("unqualified open", "<fcntl.h>",
     'int added(int flags) { return open("/etc/x", flags); }'),
    ("unlink", "<unistd.h>", 'int added() { return unlink("/etc/x"); }'),
    ("mkdir", "<sys/stat.h>", 'int added() { return mkdir("/var/x", 0700); }'),
    ("rename", "<cstdio>", 'int added() { return rename("/a", "/b"); }'),
    ("a stream's open", "<fstream>",
     'bool added() { std::ofstream out; out.open("/a"); return out.good(); }'),
    ("a pointer to ::open", "<fcntl.h>",
     'using opener = int (*)(const char*, int, ...);\nopener added() { return &::open; }'),
    ("popen", "<cstdio>", 'void* added() { return popen("ls", "r"); }'),
    ("system", "<cstdlib>", 'int added() { return std::system("ls"); }'),
    ("remove_all through using", "<filesystem>",
     'void added() { using namespace std::filesystem; remove_all("/tmp/x"); }'),
    ("syscall", "<unistd.h>\n#include <sys/syscall.h>\n#include <fcntl.h>",
     'long added() { return syscall(SYS_openat, AT_FDCWD, "/etc/x", O_RDONLY); }'),
    ("a macro", "<unistd.h>",
     '#define GONE(p) ::unlink(p)\nint added() { return GONE("/etc/x"); }'),
    ("bind on a Unix socket", "<sys/socket.h>\n#include <sys/un.h>",
     'int added(int fd) { sockaddr_un a{}; a.sun_family = AF_UNIX;\n'
     '  return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a); }'),
    ("xbase::open_shared", "",
     'int added() { return xbase::open_shared("/var/x", 0); }'),
    ("file_handle::open", "<cstddef>",
     'int added() { file_handle f; return f.open("/var/x", "w"); }'),
]

# A new function that passes its own path to ::open: its line must call it a wrapper (so its
# callers are listed) or say why it is none; listed with any other kind, the check fails.
NEW_WRAPPER = ("<fcntl.h>",
               'int open_it(const char* place) { return ::open(place, O_RDONLY); }\n'
               'int added() { return open_it("/etc/x"); }')
WRAPPER_LINE = "service/job_methods.cpp | service::open_it | ::open(place, O_RDONLY) | "


def compile_one(folder, name, text):
    source = os.path.join(folder, "service", name + ".cpp")
    os.makedirs(os.path.dirname(source), exist_ok=True)
    with open(source, "w") as f:
        f.write(text)
    obj = source + ".o"
    subprocess.run([COMPILER, "-std=c++20", "-g", "-O0", "-fPIC", "-I", folder, "-c", source,
                    "-o", obj], check=True)
    return obj


def check(folder, objects, *extra):
    return subprocess.run([sys.executable, CHECK, "--source", folder,
                           "--list", os.path.join(folder, "list"), "--objects", *objects,
                           *extra], capture_output=True, text=True)


class PathCallCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.cases = {}
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for name, includes, code in ADDED + [("base", "<cstddef>", ""), ("flags", "", ""),
                                                 ("wrapper", *NEW_WRAPPER)]:
                folder = os.path.join(cls.tmp.name, name.replace(" ", "_").replace(":", ""))
                for header, text in HEADERS.items():
                    os.makedirs(os.path.join(folder, os.path.dirname(header)), exist_ok=True)
                    with open(os.path.join(folder, header), "w") as f:
                        f.write(text)
                with open(os.path.join(folder, "list"), "w") as f:
                    f.write(LIST)
                text = BASE % code
                if includes:
                    text = f"#include {includes}\n" + text
                if name == "flags":
                    text = text.replace("O_RDONLY | O_NOFOLLOW | O_NONBLOCK",
                                        "O_RDWR | O_CREAT | O_TRUNC")
                jobs[name] = (folder, pool.submit(compile_one, folder, "job_methods", text))
            for name, (folder, job) in jobs.items():
                cls.cases[name] = (folder, job.result())
            # The check of each case as built, all at once.
            runs = {name: pool.submit(check, folder, [obj])
                    for name, (folder, obj) in cls.cases.items()}
            cls.results = {name: run.result() for name, run in runs.items()}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_listed_call_passes(self):
        done = self.results["base"]
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_each_added_call_fails(self):
        for name, _, _ in ADDED:
            with self.subTest(name):
                done = self.results[name]
                self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertIn("service::added", done.stderr)
                self.assertIn("not in scripts/path_calls.list", done.stderr)

    def test_changed_flags_fail_and_the_old_line_is_stale(self):
        done = self.results["flags"]
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("O_RDWR | O_CREAT | O_TRUNC", done.stderr)
        self.assertIn("name no call any more", done.stderr)

    def test_missing_prints_lines_that_still_fail_until_filled(self):
        folder, obj = self.cases["unlink"]
        missing = check(folder, [obj], "--missing")
        self.assertEqual(missing.returncode, 0, missing.stderr)
        self.assertIn('service::added | unlink("/etc/x") | TODO', missing.stdout)
        with open(os.path.join(folder, "list"), "a") as f:
            f.write(missing.stdout)
        self.assertNotEqual(check(folder, [obj]).returncode, 0)
        with open(os.path.join(folder, "list")) as f:
            text = f.read().replace("TODO: kind (root, user, named, guarded, wrapper, dev, "
                                    "pending): why", "root: /etc is root's alone")
        with open(os.path.join(folder, "list"), "w") as f:
            f.write(text)
        done = check(folder, [obj])
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_new_wrapper_hides_no_caller(self):
        folder, obj = self.cases["wrapper"]
        listed = os.path.join(folder, "list")
        verdicts = []
        for reason in ("root: /etc is root's", "wrapper: callers name root's files",
                       "root: all callers: /etc is root's"):
            with open(listed, "w") as f:
                f.write(LIST + WRAPPER_LINE + reason + "\n")
            verdicts.append(check(folder, [obj]))
        plain, wrapper, covered = verdicts
        self.assertNotEqual(plain.returncode, 0)
        self.assertIn("passes place", plain.stderr)
        self.assertNotEqual(wrapper.returncode, 0)
        self.assertIn('service::added | open_it("/etc/x")', wrapper.stderr)
        self.assertEqual(covered.returncode, 0, covered.stderr)

    def test_prune_drops_stale_lines(self):
        folder, obj = self.cases["flags"]
        with open(os.path.join(folder, "list")) as f:
            before = f.read()
        try:
            self.assertEqual(check(folder, [obj], "--prune").returncode, 0)
            with open(os.path.join(folder, "list")) as f:
                self.assertNotIn("O_NONBLOCK", f.read())
        finally:
            with open(os.path.join(folder, "list"), "w") as f:
                f.write(before)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        COMPILER = sys.argv.pop(1)
    unittest.main()
