#!/usr/bin/env python3
"""The path-call check: every call that takes a path, in the sources built into the service
(QrHost) and its plug-ins, must stand in scripts/path_calls.list with its reason.

The service runs as root beside users who may write parts of the shared program folder, so
each call that names a file by path is a place where root could be led to a file a user
chose. Such a call is made only where the path is root's alone, the user's own data under
the user's identity, or a name a root job chose; the list says which for every call, and a
call added without a line fails CI until someone has thought about it.

    scripts/path_calls.py [--build DIR]            check (the default build folder: build/ci)
    scripts/path_calls.py [--build DIR] --missing  print the unlisted calls as list lines with
                                                   an empty reason, to fill in and add

The sources are those ninja builds into the targets below (a configured build folder is all
it takes), without platform/fs/ (which holds the guarded opens themselves) and the tests;
the headers beside them count too. A call is named by its file, the function it is in and
the call with its first argument, never by a line number; a second identical call in the
same function is "#2" and so on. Each list line is

    file | function | call | kind: why

where kind is one of the KINDS below.
"""

import argparse
import os
import re
import subprocess
import sys

TARGETS = ["QrHost", "bndosstate", "bndosfiles", "bndlegacy"]
EXCLUDED = ("platform/fs/",)
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
LIST = os.path.join(HERE, "path_calls.list")

KINDS = {
    "root": "a place only root writes (the service's own folders, /etc, /proc, /sys, /dev)",
    "user": "the user's own data, under the user's identity (a job thread, a caller's file)",
    "named": "a path root's job, root's configuration or the service's caller names",
    "guarded": "opened through a guarded open or below a folder descriptor: no link, "
               "never blocking, owner and kind checked",
    "wrapper": "takes its caller's path: the line says where its callers' paths come from",
    "dev": "never reached by the installed service: tests, development set-ups, or code "
           "linked in for another program",
    "pending": "a path members may still write today: a known hole, with who mends it",
}

# Calls of the C library that take a path. The *at forms count only from AT_FDCWD: below a
# folder descriptor the name is relative to a folder already held.
LIBC = ("open open64 fopen fopen64 freopen creat mkdir rename renameat2 unlink remove rmdir "
        "chmod chown lchown truncate link symlink readlink opendir scandir realpath stat "
        "stat64 lstat lstat64 access euidaccess eaccess statfs statvfs utime utimes lutimes "
        "mkfifo mknod mkstemp mkostemp mkdtemp tmpnam tempnam chdir chroot dlopen nftw ftw glob "
        "setxattr lsetxattr getxattr lgetxattr listxattr llistxattr removexattr lremovexattr "
        "acl_get_file acl_set_file acl_delete_def_file execv execve execvp execl execlp "
        "posix_spawn posix_spawnp shm_open shm_unlink sem_open sem_unlink mount umount "
        "inotify_add_watch").split()
# Names the project's own classes use for members too (a table's open, an index's unlink):
# counted only as ::name or std::name, as the project writes the C library's calls.
AMBIGUOUS = set("open open64 creat mkdir rename unlink remove rmdir link stat stat64 access "
                "truncate glob mount statfs".split())
AT_FORMS = ("openat openat2 fstatat newfstatat unlinkat renameat mkdirat fchmodat fchownat "
            "linkat symlinkat readlinkat faccessat utimensat mknodat mkfifoat statx "
            "name_to_handle_at").split()
FILESYSTEM = ("exists is_regular_file is_directory is_symlink is_empty is_fifo is_other "
              "create_directory create_directories create_symlink create_hard_link "
              "create_directory_symlink remove remove_all rename copy copy_file copy_symlink "
              "permissions file_size resize_file last_write_time status symlink_status "
              "directory_iterator recursive_directory_iterator canonical weakly_canonical "
              "absolute current_path read_symlink equivalent space hard_link_count "
              "temp_directory_path").split()
STREAMS = "ifstream ofstream fstream basic_ifstream basic_ofstream basic_fstream".split()
# The project's own calls that take a path and open, make, change or remove what it names.
PROJECT = ("unc_fopen unc_remove unc_mkdir unc_mkdirs open_file open_stream open_guarded_file "
           "delete_file create_directory remove_directory move_file open_in_drive "
           "open_in_drive_without_links guarded_open_in_drive guarded_open open_regular_file "
           "open_configuration_file open_trace_file owned_by_root_or_caller get_file_status "
           "get_host_file_status get_file_attributes set_file_attributes set_file_times "
           "set_host_file_times clear_archive_attribute read_dos_state write_attributes "
           "write_creation_time renew_archive_record find_files schedule_replace_at_restart "
           "set_current_directory get_volume_information get_disk_free_space "
           "user_state_folder create_own_in_drive").split()


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def sources(build):
    """The source files built into the targets, relative to the source folder."""
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        fail(f"path_calls: {build} is no configured ninja build folder (configure it first, "
             "or name one with --build).")
    try:
        out = subprocess.run(["ninja", "-C", build, "-t", "inputs"] + TARGETS, check=True,
                             capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        fail(f"path_calls: ninja could not list the inputs of {' '.join(TARGETS)}: {e}")
    files = set()
    for line in out.split():
        path = os.path.normpath(os.path.join(build, line)) if not os.path.isabs(line) else line
        rel = os.path.relpath(path, SOURCE)
        if rel.startswith("..") or not rel.endswith((".cpp", ".cc", ".c")):
            continue
        if rel.startswith(os.path.relpath(build, SOURCE) + os.sep):
            continue
        if "/tests/" in "/" + rel or rel.startswith(EXCLUDED):
            continue
        files.add(rel)
    folders = {os.path.dirname(f) for f in files}
    for folder in folders:
        for name in os.listdir(os.path.join(SOURCE, folder)):
            if name.endswith((".h", ".hpp")):
                files.add(os.path.join(folder, name))
    return sorted(files)


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                    r"'(?:\\.|[^'\\\n])*'", re.S)


def strip_comments(text):
    """Comments become blanks (line breaks kept); strings and characters stay."""
    def blank(m):
        t = m.group(0)
        return re.sub(r'[^\n]', ' ', t) if t.startswith(("//", "/*")) else t
    return TOKENS.sub(blank, text)


def blank_strings(text):
    """The text with the insides of strings and characters blanked, for finding braces."""
    return re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], text)


CONTAINER = re.compile(r'^(?:template\s*<[^{]*>\s*)?(?:(?:typedef|static|inline|const|constexpr)\s+)*'
                       r'(namespace|class|struct|union|enum)\b([^(]*)$')
EXTERN = re.compile(r'extern\s+"[^"]*"\s*$')
NAME_BEFORE_PAREN = re.compile(r'((?:[A-Za-z_~][\w]*|operator\s*[^\s(]+)(?:\s*<[^()]*>)?'
                               r'(?:\s*::\s*~?[A-Za-z_][\w]*)*)\s*$')


def function_name(header):
    """The name a block's header gives it (a function's, or a variable's for an initialiser)."""
    header = " ".join(header.split())
    depth, first = 0, -1
    for k, ch in enumerate(header):
        if ch in "<[":
            depth += 1
        elif ch in ">]":
            depth = max(0, depth - 1)
        elif ch == "(" and depth == 0:
            first = k
            break
    if first < 0:
        m = re.search(r'([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*=?\s*$', header)
        return m.group(1) if m else "?"
    before = header[:first]
    eq = before.rfind("=")
    if eq >= 0 and "operator" not in before[eq - 9:eq]:
        m = re.search(r'([A-Za-z_]\w*)\s*$', before[:eq])
        return m.group(1) if m else "?"
    m = NAME_BEFORE_PAREN.search(before)
    return re.sub(r'\s+', '', m.group(1)) if m else "?"


def scopes(text):
    """The outermost function bodies of `text`: a list of (start, end, name), names qualified
    by the classes they are defined in."""
    plain = re.sub(r'(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*',
                   lambda d: re.sub(r'[^\n]', ' ', d.group(0)), blank_strings(text))
    stack = []      # (kind, name): kind in namespace, class, extern, function, block
    bodies = []
    last = 0        # where the current block header starts
    start = None
    for m in re.finditer(r'[;{}]', plain):
        i, ch = m.start(), m.group(0)
        if ch == "{":
            header = " ".join(plain[last:i].split())
            if any(k == "function" for k, _ in stack):
                stack.append(("block", ""))
            elif EXTERN.search(header):
                stack.append(("extern", ""))
            else:
                c = CONTAINER.match(header)
                if c:
                    words = [w for w in re.findall(r'[A-Za-z_]\w*', c.group(2).split(":")[0])
                             if w not in ("final", "alignas")]
                    stack.append(("namespace" if c.group(1) == "namespace" else "class",
                                  words[-1] if words else "(anon)"))
                else:
                    classes = [n for k, n in stack if k == "class"]
                    name = function_name(header)
                    if classes and "::" not in name:
                        name = "::".join(classes) + "::" + name
                    stack.append(("function", name))
                    start = i
        elif ch == "}" and stack:
            kind, name = stack.pop()
            if kind == "function" and not any(k == "function" for k, _ in stack):
                bodies.append((start, i, name))
        last = i + 1
    return bodies


NAMES = sorted(set(LIBC + AT_FORMS + FILESYSTEM + PROJECT), key=len, reverse=True)
CALL = re.compile(r'\b(?P<name>' + "|".join(NAMES) + r')\s*(?:<[^<>();]*>)?\s*(?P<open>[({])')
QUALIFIER = re.compile(r'(?:(?<![\w:])::)?(?:[A-Za-z_]\w*::)*$')
STREAM = re.compile(r'\b(?:std::)?(' + "|".join(STREAMS) + r')\b(?:\s*<[^>]*>)?\s*'
                    r'(?:[A-Za-z_]\w*\s*)?([({])')
FS_ALIAS = re.compile(r'namespace\s+(\w+)\s*=\s*(?:::)?std::filesystem\s*;')
KEYWORDS = {"return", "else", "case", "co_return", "throw", "new", "delete", "do", "and",
            "or", "not"}


def arguments(text, at):
    """The top-level argument texts of the call whose '(' is at `at`, blanks collapsed."""
    depth, args, cur, i = 0, [], [], at
    while i < len(text):
        ch = text[i]
        if ch in "([{":
            depth += 1
            if depth > 1:
                cur.append(ch)
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(cur))
                break
            cur.append(ch)
        elif ch == "," and depth == 1:
            args.append("".join(cur))
            cur = []
        elif ch == '"' or ch == "'":
            j = i + 1
            while j < len(text) and text[j] != ch:
                j += 2 if text[j] == "\\" else 1
            cur.append(text[i:j + 1])
            i = j
        else:
            cur.append(ch)
        i += 1
    return [" ".join(a.split()) for a in args]


def classify(name, qualifier, filesystem_aliases):
    """Which kind of path call `qualifier name(` is, or None when it is none."""
    q = qualifier.replace(" ", "")
    global_ = q == "::"
    std = q in ("std::", "::std::")
    filesystem = q in ("std::filesystem::", "::std::filesystem::",
                       "std::experimental::filesystem::") or \
        q.rstrip(":") in filesystem_aliases
    if filesystem:
        return "filesystem" if name in FILESYSTEM else None
    if name in AT_FORMS and q in ("", "::"):
        return "at"
    if name in LIBC and (global_ or std or (q == "" and name not in AMBIGUOUS)):
        return "libc"
    if name in PROJECT and q in ("", "fs::", "qr::fs::", "::qr::fs::", "qr::"):
        return "project"
    return None


def path_calls(rel, text):
    """The (file, function, call key) of every path call in a source file."""
    if not CALL.search(text) and not STREAM.search(text):
        return []
    code = strip_comments(text)
    plain = blank_strings(code)
    aliases = set(FS_ALIAS.findall(plain))
    found = []
    for m in STREAM.finditer(plain):
        args = arguments(code, m.end(2) - 1)
        if args and args[0]:
            found.append((m.start(), f"std::{m.group(1)}({args[0]})"))
    for m in CALL.finditer(plain):
        name = m.group("name")
        before = plain[max(0, m.start() - 80):m.start()]
        qm = QUALIFIER.search(before)  # always matches, if only the empty qualifier
        qualifier = re.sub(r'\s+', '', before[qm.start():])
        head = before[:qm.start()]
        kind = classify(name, qualifier, aliases)
        if kind is None:
            continue
        if m.group("open") == "{" and kind != "filesystem":
            continue
        if re.search(r'(?:\.|->)\s*$', head):
            continue  # a member call on an object
        if kind in ("libc", "project", "at") and not qualifier.startswith("std::"):
            word = re.search(r'([A-Za-z_]\w*)(?:\s*<[^<>;]*>)?\s*[*&]?\s*$', head)
            if word and word.group(1) not in KEYWORDS and not re.search(r'&&\s*$', head):
                continue  # a declaration or definition: a type stands before the name
        args = arguments(code, m.end() - 1)
        first = args[0] if args else ""
        if kind == "at":
            if not first.startswith("AT_FDCWD"):
                continue  # relative to a folder descriptor the caller holds
            first = args[1] if len(args) > 1 else ""
        if name == "remove" and kind == "libc" and len(args) != 1:
            continue  # std::remove over a range
        if kind == "filesystem" and name in ("exists", "remove", "status") and not first:
            continue
        prefix = "std::filesystem::" if kind == "filesystem" else qualifier
        found.append((m.start(), f"{prefix}{name}({first})"))
    bodies = scopes(code)
    numbered, seen = [], {}
    for pos, call in sorted(found):
        function = "(file scope)"
        for s_, e_, n in bodies:
            if s_ <= pos <= e_:
                function = n
                break
        seen[(function, call)] = seen.get((function, call), 0) + 1
        count = seen[(function, call)]
        line = code.count("\n", 0, pos) + 1
        numbered.append((rel, function, call + (f" #{count}" if count > 1 else ""), line))
    return numbered


# What the reading of calls must find in a source, and what it must leave alone: run before
# every check, so that a change to the reading that loses calls fails at once.
SELF_TEST_SOURCE = r'''
namespace qr::x {
namespace fsys = std::filesystem;
int table::open(const std::string& path) { return 0; }   // a definition
struct holder {
  void keep(const char* p) {
    ::unlink(p);                          // found, as holder::keep
    index_.unlink(3);                     // a member call
    open(p);                              // a member of the project's
  }
};
// ::open("commented")
bool look(const std::string& p) {
  struct stat st {};
  if (x == 1 && ::lstat(p.c_str(), &st) == 0) return fsys::exists(p);
  auto lambda = [&] { std::ofstream out(p + ".new"); };
  std::remove(v.begin(), v.end(), 3);    // an algorithm
  reg::key::open(reg::hive::local_machine);
  const char* text = "::open(";
  return std::fopen("a", "r") && std::fopen("a", "r") && fs::delete_file(u"b");
}
extern "C" {
int entry() { return openat(AT_FDCWD, "/etc/x", 0) + openat(dir, "name", 0); }
}
}
'''
SELF_TEST_EXPECTED = [
    ("t.cpp", "holder::keep", "::unlink(p)"),
    ("t.cpp", "look", "::lstat(p.c_str())"),
    ("t.cpp", "look", "std::filesystem::exists(p)"),
    ("t.cpp", "look", 'std::ofstream(p + ".new")'),
    ("t.cpp", "look", 'std::fopen("a")'),
    ("t.cpp", "look", 'std::fopen("a") #2'),
    ("t.cpp", "look", 'fs::delete_file(u"b")'),
    ("t.cpp", "entry", 'openat("/etc/x")'),
]


def self_test():
    found = [c[:3] for c in path_calls("t.cpp", SELF_TEST_SOURCE)]
    if found != SELF_TEST_EXPECTED:
        fail("path_calls: the reading of calls is broken; expected\n  " +
             "\n  ".join(" | ".join(c) for c in SELF_TEST_EXPECTED) + "\nbut found\n  " +
             "\n  ".join(" | ".join(c) for c in found))


def read_list():
    entries = {}
    problems = []
    with open(LIST, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            parts = [p.strip() for p in text.split(" | ")]
            if len(parts) != 4:
                problems.append(f"{LIST}:{number}: not 'file | function | call | kind: why'")
                continue
            kind, _, why = parts[3].partition(":")
            if kind.strip() not in KINDS or not why.strip():
                problems.append(f"{LIST}:{number}: the reason must be 'KIND: why' with KIND one of "
                                f"{', '.join(KINDS)} and a why: {parts[3]!r}")
            entries[tuple(parts[:3])] = (kind.strip(), number)
    return entries, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("QR_BUILD_DIR", "build/ci"))
    parser.add_argument("--missing", action="store_true",
                        help="print unlisted calls as list lines with an empty reason")
    parser.add_argument("--where", action="store_true",
                        help="with --missing: start each line with file:line: (to read the call)")
    parser.add_argument("--summary", action="store_true", help="count the lines by kind")
    options = parser.parse_args()
    build = os.path.join(SOURCE, options.build) if not os.path.isabs(options.build) else options.build

    self_test()
    calls, lines = [], {}
    for rel in sources(build):
        with open(os.path.join(SOURCE, rel), encoding="utf-8", errors="replace") as f:
            for file, function, call, line in path_calls(rel, f.read()):
                calls.append((file, function, call))
                lines[(file, function, call)] = line
    listed, problems = read_list()
    present = set(calls)
    unlisted = [c for c in calls if c not in listed]
    stale = sorted((v[1], k) for k, v in listed.items() if k not in present)

    if options.missing:
        for c in unlisted:
            where = f"{c[0]}:{lines[c]}: " if options.where else ""
            print(f"{where}{c[0]} | {c[1]} | {c[2]} | ")
        return 0
    if options.summary:
        counts = {}
        for kind, _ in listed.values():
            counts[kind] = counts.get(kind, 0) + 1
        print(f"{len(listed)} calls listed in {len({k[0] for k in listed})} files")
        for kind in KINDS:
            print(f"  {kind:8} {counts.get(kind, 0):5}  {KINDS[kind]}")
    for p in problems:
        print(p, file=sys.stderr)
    if unlisted:
        print(f"path_calls: {len(unlisted)} call(s) that take a path are not in "
              f"scripts/path_calls.list:", file=sys.stderr)
        for c in unlisted:
            print(f"  {c[0]}:{lines[c]}: {c[1]} | {c[2]}", file=sys.stderr)
        print("The service runs as root: a path it opens must be root's alone, the user's own "
              "data under the user's identity, or named by a root job. Open what users may "
              "write through platform/fs/guarded_open.h, then add a line for each call to "
              "scripts/path_calls.list saying why it is safe ('scripts/path_calls.py --missing' "
              "prints them ready to fill in; the kinds are listed at the top of that file).",
              file=sys.stderr)
    if stale:
        print(f"path_calls: {len(stale)} line(s) of scripts/path_calls.list name no call any "
              "more (the call moved or went): remove or update them:", file=sys.stderr)
        for number, k in stale:
            print(f"  line {number}: {' | '.join(k)}", file=sys.stderr)
    return 1 if unlisted or stale or problems else 0


if __name__ == "__main__":
    sys.exit(main())
