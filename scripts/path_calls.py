#!/usr/bin/env python3
"""The path-call check: every call that takes a path, in what the compiler built into the
service (QrHost) and its plug-ins, must stand in scripts/path_calls.list with its reason.

The service runs as root beside users who may write parts of the shared program folder, so
each call that names a file by path is a place where root could be led to a file a user
chose. Such a call is made only where the path is root's alone, the user's own data under
the user's identity, or a name a root job chose; the list says which for every call, and a
call added without a line fails CI until someone has thought about it.

The calls are read from the built objects, not from the source text, so no spelling, macro,
alias, `using` or pointer hides one: every object linked into the targets below (ninja's
inputs of them, the project's libraries included) is read for its symbols (nm), its
relocations (readelf -r; objdump -d for the calls to its own local functions, which need
none) and its line table (addr2line), and every reference to a function that takes a path or
a name in the file system counts, a call or not (a pointer to ::open is a relocation against
`open`). The line table says which source line made the reference and in which function, in
a header too (an inline function or a template is the header's); the call's text is then read from that line, to the end of
its parentheses. A call is keyed by its file, the function it is in and its whole text,
never by a line number, so a changed argument or flag needs its reason again while an edit
above it does not; a second identical call in the same function is "#2", and so on.

What counts (LIBC, the std::filesystem rules and STREAM_CLASSES below): the C library's calls that take a path (the *at
forms too: the name is then relative to a folder the caller holds, which the reason says),
exec, spawn, popen, system, syscall, dlopen, bind and connect (a Unix socket is a path), the
C++ streams' constructors and open, std::filesystem's functions that take a path, and the
project's own wrappers: a function of platform/fs/ (the guarded opens) that takes a parameter
and makes such a call, a function named in WRAPPERS, and every function whose own call is
listed as kind "wrapper"; their callers are then found as the library's calls are. A function
whose call passes one of its own path parameters (a string, path or unistr it was given) is a
wrapper by its nature: its line must say "wrapper", or start its why with "all callers:" (the
why holds for every caller's path, so the callers are not listed one by one; --wrappers lists
these) or "not-wrapper:" (the parameter names no file), else the check fails; so a new wrapper
cannot hide its callers. A call through a virtual function shows only at the class's vtable,
listed as "(data)" of its file; the functions that call one are named in WRAPPERS.

    scripts/path_calls.py [--build DIR]          check (default build folder: build/ci, which
                                                 must be built: the check reads its objects)
    scripts/path_calls.py --missing              print only the calls with no line, as lines to
                                                 paste into the list, each with the reason
                                                 "TODO: ..." (which still fails the check) and
                                                 a comment above saying where the call is
    scripts/path_calls.py --prune                drop the list's lines that name no call any
                                                 more (their comments go with them)
    scripts/path_calls.py --summary              count the lines by kind
    scripts/path_calls.py --wrappers             list the "all callers:" lines

After merging branches that add or change path calls: build (the targets below are enough),
run --prune, then `--missing >> scripts/path_calls.list`, read each call at the place its
comment names and replace each TODO with its kind and why; the check passes once none is
left. Each list line is

    file | function | call text | kind: why

where kind is one of the KINDS below and `call text` is the call as written, its blanks
collapsed (it may contain " | " itself: the first two fields and the last are split off).
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

TARGETS = ["QrHost", "bndosstate", "bndosfiles", "bndlegacy"]
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
LIST = os.path.join(HERE, "path_calls.list")
TODO = "TODO"

KINDS = {
    "root": "a place only root writes (the service's own folders, /etc, /proc, /sys, /dev)",
    "user": "the user's own data, under the user's identity (a job thread, a caller's file)",
    "named": "a path root's job, root's configuration or the service's caller names",
    "guarded": "opened through a guarded open or below a folder descriptor: no link, "
               "never blocking, owner and kind checked",
    "wrapper": "takes its caller's path: its callers are listed in turn; the line says where "
               "their paths come from",
    "dev": "never reached by the installed service: tests, development set-ups, or code "
           "linked in for another program",
    "pending": "a path members may still write today: a known hole, until it is mended",
    "none": "the call names nothing in the file system (a syscall of another kind, an IPv4 "
            "socket's bind or connect)",
}

# The C library's functions that take a path or a name in the file system (and the names
# glibc's headers turn some of them into).
LIBC = set("""
open open64 openat openat64 openat2 creat creat64 fopen fopen64 freopen freopen64
__open_2 __open64_2 __openat_2 __openat64_2
stat stat64 lstat lstat64 fstatat fstatat64 newfstatat statx __xstat __lxstat __fxstatat
__xstat64 __lxstat64 __fxstatat64 statfs statfs64 statvfs statvfs64
access faccessat euidaccess eaccess
mkdir mkdirat rmdir unlink unlinkat remove rename renameat renameat2 link linkat symlink
symlinkat readlink readlinkat __readlink_chk __readlinkat_chk
chmod fchmodat lchmod chown lchown fchownat truncate truncate64
utime utimes lutimes futimesat utimensat
opendir scandir scandir64 scandirat nftw nftw64 ftw ftw64 glob glob64
realpath __realpath_chk canonicalize_file_name
mkstemp mkstemp64 mkostemp mkostemp64 mkstemps mkostemps mkdtemp mktemp tmpfile tmpfile64
tmpnam tempnam
chdir chroot pivot_root mknod mknodat mkfifo mkfifoat
setxattr lsetxattr getxattr lgetxattr listxattr llistxattr removexattr lremovexattr
acl_get_file acl_set_file acl_delete_def_file cap_get_file cap_set_file
dlopen dlmopen
execv execve execvp execvpe execl execle execlp fexecve execveat
posix_spawn posix_spawnp popen system syscall
bind connect
mount umount umount2 swapon swapoff
shm_open shm_unlink sem_open sem_unlink mq_open mq_unlink
inotify_add_watch fanotify_mark name_to_handle_at
""".split())

# std::filesystem's free functions that take no path argument yet name the file system.
FILESYSTEM_NO_PATH = {"current_path", "temp_directory_path"}
# ... and those that take a path without touching the file system.
FILESYSTEM_PURE = {"swap", "hash_value", "u8path", "begin", "end", "status_known"}
# Classes whose constructors (and `open`) take a file's name.
STREAM_CLASSES = {"basic_ifstream", "basic_ofstream", "basic_fstream", "basic_filebuf",
                  "directory_iterator", "recursive_directory_iterator", "directory_entry"}
# The project's own functions that take a path and are wrappers by rule, besides those of
# platform/fs/ and those whose call is listed as "wrapper" (matched against the end of the
# function's qualified name).
WRAPPERS = ["xbase::open_shared", "xbase::create_shared_file", "xbase::create_temporary_beside",
            "file_handle::open", "unc_fopen", "unc_remove", "unc_mkdir", "unc_mkdirs",
            # They call the virtual ini_reader::reload, which no relocation shows.
            "ini_reader::open", "ini_reader::load"]
# How a why starts when its call passes its function's own path parameter and the function is
# still listed as no wrapper: the parameter is no path, or the why holds for every caller's.
NOT_WRAPPER = ("not-wrapper:", "all callers:")
# Folders whose functions are all wrappers when they make a path call: the guarded opens.
# Their own calls are not listed; their callers are.
WRAPPER_FOLDERS = ("platform/fs/",)


WORKERS = min(8, os.cpu_count() or 2)


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


# ---------------------------------------------------------------------------------------------
# Names: demangled symbols made into stable keys.

def strip_groups(text, open_ch, close_ch):
    out, depth = [], 0
    for ch in text:
        if ch == open_ch:
            depth += 1
        elif ch == close_ch and depth:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def function_key(demangled):
    """A demangled function's name without return type, parameters, template arguments,
    the project's namespace and lambda numbers: qr::x::(anonymous namespace)::f(int) -> x::f."""
    s = demangled.replace("(anonymous namespace)", "{anon}").replace("[abi:cxx11]", "")
    s = re.sub(r'operator\(\)', "operator_call", s)
    s = re.sub(r'\{lambda\(', "{lambda#(", s)
    s = strip_groups(s, "(", ")")
    s = re.sub(r'operator\s*(<<=?|>>=?|<=>|<=|>=|<|>|->\*?)', "operator_cmp", s)
    s = strip_groups(s, "<", ">")
    s = re.sub(r'(\s+(const|volatile|&&|&|noexcept))+\s*$', "", s.strip())
    s = re.sub(r'\{lambda#*\d*\}', "{lambda}", s)
    s = re.sub(r'::operator_call$', "", s)
    s = s.split()[-1] if s.split() else s
    s = s.replace("std::__cxx11::", "std::").replace("std::filesystem::__cxx11::",
                                                     "std::filesystem::")
    s = s.replace("__cxx11::", "")
    s = re.sub(r'^qr::', "", s)
    return s.replace("{anon}::", "")


def parameters(demangled):
    """The parameter list text of a demangled function name ('' when none is shown)."""
    s = demangled.replace("(anonymous namespace)", "")
    s = re.sub(r'\s*(const|volatile|&&|&)?\s*$', "", s)
    if not s.endswith(")"):
        return ""
    depth = 0
    for i in range(len(s) - 1, -1, -1):
        if s[i] == ")":
            depth += 1
        elif s[i] == "(":
            depth -= 1
            if depth == 0:
                return s[i + 1:-1]
    return ""


def path_function(demangled):
    """Whether a referenced symbol is one of the library's functions that take a path; its
    short name (the one a call spells) when it is, else None."""
    key = function_key(demangled)
    if "::" not in key and "(" not in demangled and key in LIBC:
        return key
    parts = key.split("::")
    if parts[0] != "std":
        return None
    name = parts[-1]
    if len(parts) == 3 and parts[1] == "filesystem":
        if name in FILESYSTEM_NO_PATH:
            return name
        if name in FILESYSTEM_PURE or name.startswith(("operator", "_")):
            return None
        return name if "path" in parameters(demangled) else None
    if len(parts) >= 3 and parts[-2] in STREAM_CLASSES:
        cls = parts[-2]
        params = parameters(demangled)
        if name == cls:  # a constructor: only one given a name
            if not params or "&&" in params or params.startswith(cls) or \
                    re.match(r'std::[\w:]*' + cls, params):
                return None
            return cls.replace("basic_", "")
        if name in ("open", "assign", "replace_filename", "refresh") and cls != "directory_iterator":
            return name
    return None


# ---------------------------------------------------------------------------------------------
# Objects: what the targets link, and what each object references where.

def objects(build):
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        fail(f"path_calls: {build} is no configured ninja build folder (configure and build it "
             "first, or name one with --build).")
    try:
        out = subprocess.run(["ninja", "-C", build, "-t", "inputs"] + TARGETS, check=True,
                             capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        fail(f"path_calls: ninja could not list the inputs of {' '.join(TARGETS)}: {e}")
    found = []
    for line in out.split():
        if line.endswith(".o"):
            path = line if os.path.isabs(line) else os.path.join(build, line)
            if "/tests/" in path:
                continue
            if not os.path.isfile(path):
                fail(f"path_calls: {path} is not built: build {' '.join(TARGETS)} first "
                     f"(cmake --build {build} --target {' '.join(TARGETS)}).")
            found.append(path)
    return found


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, errors="replace")
    if done.returncode:
        fail(f"path_calls: {' '.join(command[:2])} failed: {done.stderr.strip()[:500]}")
    return done.stdout


def symbol_tables(objs):
    """{object: (undefined symbols, defined functions)} from nm, mangled."""
    def batch(chunk):
        out = {}
        for text in run(["nm", "-A", "-p"] + chunk).splitlines():
            path, _, rest = text.partition(":")
            fields = rest.split()
            if len(fields) == 2 and fields[0] == "U":
                out.setdefault(path, (set(), set()))[0].add(fields[1])
            elif len(fields) == 3 and fields[1] in "TtWw":
                out.setdefault(path, (set(), set()))[1].add(fields[2])
        return out
    chunks = [objs[i:i + 25] for i in range(0, len(objs), 25)]
    tables = {o: (set(), set()) for o in objs}
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for part in pool.map(batch, chunks):
            tables.update(part)
    return tables


def demangle(names):
    names = sorted(names)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True,
                         text=True, errors="replace").stdout.split("\n")
    return dict(zip(names, out))


RELOC_SECTION = re.compile(r"^Relocation section '\.rela(\S*)'", re.M)
RELOC = re.compile(r'^([0-9a-f]{16})\s+[0-9a-f]+\s+\S+\s+[0-9a-f]{16}\s+(\S+)', re.M)


class Object:
    """One object's relocations and calls, read once, searched for each new set of targets."""

    def __init__(self, path):
        self.path = path
        self.relocations = None   # [(section, offset, symbol)]
        self.disassembly = None   # text of .text, for calls to its own local functions
        self.places = {}          # (section, offset) -> (function, file, line)

    def references(self, targets, local):
        """(section, offset, symbol) of each reference to a target; `local` are targets this
        object defines, which it may call with no relocation."""
        if self.relocations is None:
            text = run(["readelf", "-rW", self.path])
            self.relocations = []
            bounds = [(m.start(), m.group(1)) for m in RELOC_SECTION.finditer(text)]
            for i, (at, section) in enumerate(bounds):
                if section.startswith((".debug", ".eh_frame")):
                    continue
                stop = bounds[i + 1][0] if i + 1 < len(bounds) else len(text)
                for m in RELOC.finditer(text, at, stop):
                    self.relocations.append((section, int(m.group(1), 16), m.group(2)))
        found = [r for r in self.relocations if r[2] in targets]
        if local:
            if self.disassembly is None:
                self.disassembly = run(["objdump", "-d", "--no-show-raw-insn", "-j", ".text",
                                        self.path])
            for name in local:
                for m in re.finditer(r'^\s*([0-9a-f]+):\s+(?:call|jmp)\w*\s+[0-9a-f]+ <' +
                                     re.escape(name) + '>$', self.disassembly, re.M):
                    found.append((".text", int(m.group(1), 16), name))
        return found

    def locate(self, refs):
        """The function, file and line of each (section, offset) in `refs`."""
        wanted = {}
        for section, offset, _ in refs:
            if (section, offset) not in self.places:
                wanted.setdefault(section, set()).add(offset)
        for section, offsets in wanted.items():
            offsets = sorted(offsets)
            if not section.startswith(".text"):
                for o in offsets:
                    self.places[(section, o)] = ("(data)", None, 0)
                continue
            out = run(["addr2line", "-f", "-e", self.path, "-j", section] +
                      [hex(o) for o in offsets]).split("\n")
            for i, o in enumerate(offsets):
                function, where = out[2 * i], out[2 * i + 1]
                m = re.match(r'^(.*):(\d+)', where)
                file, line = (m.group(1), int(m.group(2))) if m else (None, 0)
                self.places[(section, o)] = (function, file, line)
        return [(self.places[(s, o)], symbol) for s, o, symbol in refs]


def in_tree(file):
    """A line table's file as a path in the source tree, or None for a system header. The
    objects may come from a cache filled by another checkout: the tree is found by the file's
    tail."""
    if not file:
        return None
    parts = os.path.normpath(file).split(os.sep)
    for i in range(len(parts)):
        rel = os.path.join(*parts[i:])
        if parts[i] in ("build", "usr") or rel.startswith(".."):
            continue
        if os.path.isfile(os.path.join(SOURCE, rel)):
            return rel
    return None


def object_source(obj, build):
    """The source an object is built from (for references from its data)."""
    m = re.search(r'CMakeFiles/[^/]+\.dir/(.*)\.o$', obj)
    if not m:
        return os.path.relpath(obj, build)
    rel_dir = os.path.relpath(obj[:m.start()], build)
    return os.path.normpath(os.path.join(rel_dir, m.group(1)))


# ---------------------------------------------------------------------------------------------
# Source text: the call at a line.

SOURCES = {}
TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                    r"'(?:\\.|[^'\\\n])*'", re.S)


def source_lines(rel):
    if rel not in SOURCES:
        with open(os.path.join(SOURCE, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        code = TOKENS.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0))
                          if m.group(0).startswith(("//", "/*")) else m.group(0), text)
        SOURCES[rel] = code.split("\n")
    return SOURCES[rel]


def balance(lines, row, col):
    """The text from (row, col), whose first non-blank is an opening bracket, to its match."""
    out, depth, quote = [], 0, None
    for r in range(row, min(row + 40, len(lines))):
        text = lines[r][col:] if r == row else lines[r]
        i = 0
        while i < len(text):
            ch = text[i]
            out.append(ch)
            if quote:
                if ch == "\\":
                    out.append(text[i + 1:i + 2])
                    i += 1
                elif ch == quote:
                    quote = None
            elif ch in "\"'":
                quote = ch
            elif ch in "([{":
                depth += 1
            elif ch in ")]}":
                depth -= 1
                if depth == 0:
                    return "".join(out)
            i += 1
        out.append("\n")
    return "".join(out)


def tidy(text):
    text = " ".join(text.split())
    text = re.sub(r'([(\[{]) ', r'\1', text)
    return re.sub(r' ([)\]}])', r'\1', text).strip()


def call_text(rel, line, names):
    """The text of the call of one of `names` at `line` (1-based) of `rel`: from the start of
    the called expression (its object or qualifier) to the end of its parentheses; the line
    itself, to the end of its parentheses, when no name is spelt there (a macro)."""
    lines = source_lines(rel)
    if not 0 < line <= len(lines):
        return "?"
    # A call over several lines may be placed at any of them: the nearest line above that
    # spells the name and whose parentheses reach this line.
    for row in range(line - 1, max(-1, line - 12), -1):
        found = spelt_call(lines, row, names, line - 1)
        if found:
            return tidy(found)
    text = lines[line - 1]
    stripped = len(text) - len(text.lstrip())
    return tidy(balance_statement(lines, line - 1, stripped))


def spelt_call(lines, row, names, reaching):
    """The call of one of `names` spelt at `row` whose text reaches row `reaching`, or None."""
    text = lines[row]
    for name in names:
        for m in re.finditer(r'(?<![\w])' + re.escape(name) + r'(?!\w)', text):
            start = m.start()
            while start > 0:
                if re.match(r'[\w:.]', text[start - 1]):
                    start -= 1
                elif text[start - 2:start] == "->":
                    start -= 2
                else:
                    break
            if start > 0 and text[start - 1] == "&":
                start -= 1
            rest = text[m.end():]
            after = re.match(r'\s*(?:<[^;()]*?>)?\s*(?:[A-Za-z_]\w*\s*)?(?=[({])', rest)
            if after:
                col = m.end() + after.end()
                body = balance(lines, row, col)
                if row + body.count("\n") < reaching:
                    continue
                return text[start:m.end()] + rest[:after.end()] + body
            if row == reaching and (text[start] == "&" or not re.match(r'\s*[\w<]', rest)):
                return text[start:m.end()]
    return None


def balance_statement(lines, row, col):
    """A line's text, joined with the next ones while its brackets are open."""
    out, depth = [], 0
    for r in range(row, min(row + 40, len(lines))):
        text = lines[r][col:] if r == row else lines[r]
        out.append(text)
        plain = re.sub(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', "", text)
        depth += plain.count("(") + plain.count("[") - plain.count(")") - plain.count("]")
        if depth <= 0:
            break
    return " ".join(out)


# The types a path is passed in.
PATH_TYPE = re.compile(r'\b(?:string|string_view|u16string|u16string_view|char|char16_t|path|'
                       r'unistr|wstring)\b')


def parameter_names(rel, line, function):
    """The names of the parameters of `function`, whose call is at `line` of `rel`: read from
    its header, the nearest line above that spells its name before a parenthesis."""
    lines = source_lines(rel)
    name = [p for p in function.split("::") if p and not p.startswith("{")][-1:]
    if not name:
        return set()
    spelt = re.compile(r'(?<![\w.>])' + re.escape(name[0]) + r'\s*\(')
    for row in range(min(line, len(lines)) - 1, max(-1, line - 400), -1):
        m = spelt.search(lines[row])
        if not m:
            continue
        inner = balance(lines, row, m.end() - 1)[1:-1]
        names, depth, cur = set(), 0, []
        for ch in inner + ",":
            if ch in "<([{":
                depth += 1
            elif ch in ">)]}":
                depth -= 1
            if ch == "," and depth == 0:
                decl = "".join(cur).split("=")[0]
                m2 = re.search(r'([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*$', decl)
                if m2 and len(decl.split()) > 1 and PATH_TYPE.search(decl[:m2.start()]):
                    names.add(m2.group(1))
                cur = []
            else:
                cur.append(ch)
        return names
    return set()


# ---------------------------------------------------------------------------------------------
# The calls.

def scan(build, given=None):
    """Every path call: {(file, function, text): dict(file, function, text, line, callee,
    params)}."""
    objs = [os.path.abspath(o) for o in given] if given else objects(build)
    tables = symbol_tables(objs)
    every = set()
    for undefined, defined in tables.values():
        every |= undefined | defined
    names = demangle(every)
    listed, _ = read_list()
    wrapper_keys = {fn for (_f, fn, _t), v in listed.items() if v[0] == "wrapper"}
    targets = {}      # mangled symbol -> the name a call spells
    for symbol, demangled in names.items():
        short = path_function(demangled)
        key = function_key(demangled)
        if short is None and (key in wrapper_keys or
                              any(key == w or key.endswith("::" + w) for w in WRAPPERS)):
            short = key.split("::")[-1]
        if short:
            targets[symbol] = short
    users = {}        # symbol -> the objects that name it
    for obj, (undefined, defined) in tables.items():
        for symbol in undefined | defined:
            users.setdefault(symbol, []).append(obj)
    state = {o: Object(o) for o in objs}
    refs = []         # (object, (function, file, line), symbol)
    pending = set(targets)
    while pending:
        todo = {}
        for symbol in pending:
            for obj in users.get(symbol, []):
                todo.setdefault(obj, set()).add(symbol)

        def one(item):
            obj, wanted = item
            local = [s for s in wanted if s in tables[obj][1]]
            o = state[obj]
            return [(obj, place, symbol) for place, symbol in
                    o.locate(o.references(wanted, local))]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            new = [r for part in pool.map(one, sorted(todo.items())) for r in part]
        refs.extend(new)
        pending = set()
        for obj, (function, file, line), symbol in new:
            rel = in_tree(file)
            if function == "(data)" or function in targets or function in ("??", ""):
                continue
            if rel is None or (rel.startswith(WRAPPER_FOLDERS) and
                               parameters(names.get(function) or demangle({function})[function])):
                # A system header's inline function or template, or a guarded open, that
                # makes a path call: its callers are checked instead.
                pending.add(function)
        if pending:
            for symbol, demangled in demangle(pending - set(names)).items():
                names[symbol] = demangled
            for symbol in pending:
                targets[symbol] = function_key(names.get(symbol, symbol)).split("::")[-1]

    unique = {}
    for obj, (function, file, line), symbol in refs:
        callee = function_key(names.get(symbol, symbol))
        short = targets[symbol]
        if function == "(data)":
            src = object_source(obj, build)
            c = dict(file=src, function="(data)", text="&" + callee, line=0, callee=callee)
            unique.setdefault((src, "(data)", c["text"], 0), c)
            continue
        rel = in_tree(file)
        if rel is None or rel.startswith(WRAPPER_FOLDERS):
            continue
        if os.path.getmtime(os.path.join(SOURCE, rel)) > os.path.getmtime(obj):
            fail(f"path_calls: {rel} is newer than {os.path.relpath(obj, build)}: the calls "
                 "are read from the objects, so build first.")
        if function not in names:
            names.update(demangle({function}))
        fkey = function_key(names[function])
        spelt = [short, callee.split("::")[-1]]
        if short in ("ifstream", "ofstream", "fstream", "filebuf"):
            spelt.append("basic_" + short)
        text = call_text(rel, line, spelt)
        unique.setdefault((rel, fkey, text, line),
                          dict(file=rel, function=fkey, text=text, line=line, callee=callee))
    # Identical calls in one function are numbered in the order of their lines (one call may
    # be seen more than once: in several objects, a header's, or a constructor's two forms).
    calls, count = {}, {}
    for (file, function, text, line), c in sorted(unique.items()):
        n = count[(file, function, text)] = count.get((file, function, text), 0) + 1
        text = text + (f" #{n}" if n > 1 else "")
        c = dict(c, text=text)
        c["params"] = parameter_names(file, line, function) if function != "(data)" else set()
        calls[(file, function, text)] = c
    return calls


def read_list():
    """{(file, function, text): (kind, line number, why)} and the list's faults."""
    entries, problems = {}, []
    with open(LIST, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            parts = [p.strip() for p in text.split(" | ")]
            if len(parts) < 4:
                problems.append(f"{LIST}:{number}: not 'file | function | call | kind: why'")
                continue
            key = (parts[0], parts[1], " | ".join(parts[2:-1]))
            kind, _, why = parts[-1].partition(":")
            kind = kind.strip()
            if kind not in KINDS or not why.strip():
                problems.append(f"{LIST}:{number}: the reason must be 'KIND: why' with KIND one "
                                f"of {', '.join(KINDS)} and a why: {parts[-1]!r}")
            if key in entries:
                problems.append(f"{LIST}:{number}: listed twice: {' | '.join(key)}")
            entries[key] = (kind, number, why.strip())
    return entries, problems


def entry_text(c, reason):
    return f"{c['file']} | {c['function']} | {c['text']} | {reason}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("QR_BUILD_DIR", "build/ci"))
    parser.add_argument("--missing", action="store_true",
                        help="print only the calls with no line, ready to paste into the list")
    parser.add_argument("--prune", action="store_true",
                        help="drop the lines that name no call any more")
    parser.add_argument("--summary", action="store_true", help="count the lines by kind")
    parser.add_argument("--wrappers", action="store_true",
                        help="list the calls whose why holds for 'all callers' of a function "
                             "that passes its own path parameter (callers not listed one by one)")
    parser.add_argument("--source", help=argparse.SUPPRESS)   # for the check's own test:
    parser.add_argument("--list", help=argparse.SUPPRESS)     # another tree, list and objects
    parser.add_argument("--objects", nargs="+", help=argparse.SUPPRESS)
    options = parser.parse_args()
    global SOURCE, LIST
    SOURCE = os.path.abspath(options.source or SOURCE)
    LIST = os.path.abspath(options.list or LIST)
    build = options.build if os.path.isabs(options.build) else os.path.join(SOURCE, options.build)

    calls = scan(build, options.objects)
    listed, problems = read_list()
    unlisted = [c for k, c in sorted(calls.items()) if k not in listed]
    stale = sorted((v[1], k) for k, v in listed.items() if k not in calls)
    todo = sorted(v[1] for v in listed.values() if v[0] == TODO)
    problems = [p for p in problems if "'TODO:" not in p]
    # A call that passes its function's own path parameter makes that function a wrapper,
    # whose callers then need lines of their own.
    unmarked = []
    for k, c in sorted(calls.items()):
        args = c["text"][c["text"].find("("):] if "(" in c["text"] else ""
        c["passes"] = sorted(p for p in c["params"]
                             if re.search(r'(?<![\w.>])' + re.escape(p) + r'\b', args))
        entry = listed.get(k)
        if c["passes"] and entry and entry[0] != "wrapper" and \
                not entry[2].startswith(NOT_WRAPPER):
            unmarked.append((entry[1], k, c["passes"]))

    if options.wrappers:
        for k, c in sorted(calls.items()):
            entry = listed.get(k)
            if entry and entry[0] != "wrapper" and entry[2].startswith("all callers:"):
                print(f"line {entry[1]}: {' | '.join(k)}  (passes {', '.join(c['passes'])})")
        return 0
    if options.missing:
        for c in unlisted:
            passes = (f"; passes its parameter {', '.join(c['passes'])}: if that is a path, "
                      "the kind is wrapper (its callers are then listed)") if c["passes"] else ""
            print(f"# {c['file']}:{c['line']}: {c['callee']}{passes}")
            print(entry_text(c, f"{TODO}: kind (root, user, named, guarded, wrapper, dev, "
                                "pending): why"))
        return 0
    if options.prune:
        drop = {n for n, _ in stale}
        with open(LIST, encoding="utf-8") as f:
            lines = f.readlines()
        kept, comment = [], []
        for number, line in enumerate(lines, 1):
            if line.startswith("# ") and re.match(r'# \S+:\d+: ', line):
                comment.append(line)
                continue
            if number not in drop:
                kept.extend(comment)
                kept.append(line)
            comment = []
        kept.extend(comment)
        with open(LIST, "w", encoding="utf-8") as f:
            f.writelines(kept)
        print(f"path_calls: dropped {len(drop)} line(s) that name no call any more")
        return 0
    if options.summary:
        counts = {}
        for kind, _, _ in listed.values():
            counts[kind] = counts.get(kind, 0) + 1
        print(f"{len(listed)} calls listed in {len({k[0] for k in listed})} files")
        for kind in KINDS:
            print(f"  {kind:8} {counts.get(kind, 0):5}  {KINDS[kind]}")
    for p in problems:
        print(p, file=sys.stderr)
    if unmarked:
        print(f"path_calls: {len(unmarked)} listed call(s) pass their function's own path "
              "parameter, which makes the function a wrapper whose callers must be seen: make "
              "the kind 'wrapper' (its callers are then listed), or start the why with "
              "'all callers:' when it holds for every caller's path, or with 'not-wrapper:' "
              "when the parameter names no file:", file=sys.stderr)
        for number, k, passed in unmarked:
            print(f"  line {number}: {' | '.join(k)}  (passes {', '.join(passed)})",
                  file=sys.stderr)
    if unlisted:
        print(f"path_calls: {len(unlisted)} call(s) that take a path are not in "
              f"scripts/path_calls.list:", file=sys.stderr)
        for c in unlisted:
            print(f"  {c['file']}:{c['line']}: {c['function']} | {c['text']}   ({c['callee']})",
                  file=sys.stderr)
        print("The service runs as root: a path it opens must be root's alone, the user's own "
              "data under the user's identity, or named by a root job. Open what users may "
              "write through platform/fs/guarded_open.h, then add a line for each call to "
              "scripts/path_calls.list saying why it is safe ('scripts/path_calls.py --missing' "
              "prints them ready to fill in; the kinds are listed at the top of that file).",
              file=sys.stderr)
    if todo:
        print(f"path_calls: {len(todo)} line(s) of scripts/path_calls.list still say {TODO}: "
              f"lines {', '.join(map(str, todo))}", file=sys.stderr)
    if stale:
        print(f"path_calls: {len(stale)} line(s) of scripts/path_calls.list name no call any "
              "more (the call moved, changed or went): 'scripts/path_calls.py --prune' drops "
              "them:", file=sys.stderr)
        for number, k in stale:
            print(f"  line {number}: {' | '.join(k)}", file=sys.stderr)
    return 1 if unlisted or stale or problems or todo or unmarked else 0


if __name__ == "__main__":
    sys.exit(main())
