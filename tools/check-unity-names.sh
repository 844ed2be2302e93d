#!/usr/bin/env bash
# Fails when a file-local name is defined in more than one .cpp of a library that may be compiled in
# unity batches: functions and variables that are static or in an unnamed namespace, namespace-scope
# constants, and the types, aliases and enumerators a .cpp declares for itself. In a batch the
# files share one translation unit: a same-named helper becomes an overload, and a call can bind to
# the other file's function without a word. Batches shift as files come and go, so a name must be
# unique across the whole library. It reads the code as clang-format leaves it, and may name more
# than it must (a name reported is simply renamed).
#   tools/check-unity-names.sh            checks kormid_wire, kormid_core, kormid_gui (their files are
#                                         read from src/**/CMakeLists.txt), the server library
#                                         (appserver/<part>/*.cpp), the tests' support library
#                                         (tests/support/*.cpp), the fuzz targets' program (tests/fuzz/*.cpp and
#                                         every tests/**/fuzz_*.cpp) and each test program of several files
#                                         or group of programs
#   tools/check-unity-names.sh FILE...    checks the given files as one library
# Operators are left out: they differ by their operand types, which are checked as names.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# KORMID_PYTHON, where set, is the interpreter itself: a version manager's python3 (pyenv's shim)
# starts a dozen processes before it. The standard library is all it needs: no site packages (-S).
exec "${KORMID_PYTHON:-python3}" -S - "$root" "$@" <<'PYTHON'
import bisect
import glob
import os
import re
import sys

root = sys.argv[1]
args = sys.argv[2:]

IDENT = re.compile(r"[A-Za-z_]\w*")
MACRO_CALL = re.compile(r"\s*[A-Z][A-Z0-9_]+\s*\(")
ATTRIBUTE = re.compile(r"\s*\[\[[^\]]*\]\]")
TYPE_HEAD = re.compile(r"\s*(class|struct|union|enum)\b(\s+(class|struct)\b)?\s*((?:\[\[[^\]]*\]\]\s*)*)(\w*)")
PROXY = re.compile(r"\bKORMID_PROXY(?:_CLASS)?\s*\(\s*(\w+)\s*(?:,\s*(\w+)\s*)?\)")
NOT_NEWLINE = re.compile(r"[^\n]")
SPECIAL = re.compile(r"[\n#/\"']")
BRACKET = re.compile(r"[()\[\]{}]")
KEYWORDS = {"const", "constexpr", "static", "inline", "extern", "volatile", "mutable", "thread_local",
            "unsigned", "signed", "int", "long", "short", "char", "bool", "double", "float", "void",
            "auto", "noexcept", "override", "final", "consteval", "constinit"}


def blank(text, start, end):
    """The text with [start, end) turned to spaces, newlines kept (so line numbers hold)."""
    return NOT_NEWLINE.sub(" ", text[start:end])


def quoted_end(text, i):
    """Index just after the literal whose opening quote is at text[i] (escapes skipped)."""
    j = i + 1
    while j < len(text) and text[j] != text[i]:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def clean(text):
    """Comments, string and character literals and preprocessor lines turned to spaces."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        # What lies before the next line, directive, comment or literal stays as it is.
        special = SPECIAL.search(text, i)
        if not special:
            chunk = text[i:]
        else:
            chunk = text[i:special.start()]
        if chunk:
            out.append(chunk)
            if not chunk.isspace():
                line_start = False
            i += len(chunk)
            continue
        c = text[i]
        if line_start and c == "#":
            j = i
            while j < n:
                k = text.find("\n", j)
                if k < 0:
                    j = n
                    break
                if text[k - 1] == "\\":
                    j = k + 1
                    continue
                j = k
                break
            out.append(blank(text, i, j))
            i = j
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(blank(text, i, j))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text, i, j))
            i = j
        elif c == '"':
            if i > 0 and text[i - 1] == "R" and (i < 2 or not (text[i - 2].isalnum() or text[i - 2] == "_")
                                                or text[i - 2] in "8uUL"):
                k = text.find("(", i)
                close = ")" + text[i + 1:k] + '"'
                j = text.find(close, k)
                j = n if j < 0 else j + len(close)
            else:
                j = quoted_end(text, i)
            out.append('"' + blank(text, i + 1, j - 1) + '"')
            i = j
        elif c == "'":
            k = i - 1
            while k >= 0 and (text[k].isalnum() or text[k] in "_'."):
                k -= 1
            if k + 1 < i and text[k + 1].isdigit():  # a digit separator
                out.append(c)
                i += 1
                continue
            j = quoted_end(text, i)
            out.append("'" + blank(text, i + 1, j - 1) + "'")
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(s, i):
    """Index just after the bracket that closes the one at s[i]."""
    depth = 0
    for bracket in BRACKET.finditer(s, i):
        if bracket.group() in "([{":
            depth += 1
        else:
            depth -= 1
            if depth == 0:
                return bracket.end()
    return len(s)


def strip_prefixes(s):
    """Offset past leading attributes, macro invocations (KORMID_PROXY(...)) and template heads."""
    pos = 0
    while True:
        m = ATTRIBUTE.match(s, pos)
        if m:
            pos = m.end()
            continue
        m = MACRO_CALL.match(s, pos)
        if m:
            pos = matching(s, m.end() - 1)
            continue
        m = re.compile(r"\s*template\s*<").match(s, pos)
        if m:
            depth, j = 0, m.end() - 1
            while j < len(s):
                if s[j] in "<([":
                    depth += 1
                elif s[j] in ">)]":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            pos = j + 1
            continue
        return pos


def first_top_level(s, chars, angles):
    """Index of the first of chars outside brackets (and outside template arguments when angles)."""
    depth = angle = 0
    for j, c in enumerate(s):
        if c in "([{" and not (depth == 0 and angle == 0 and c in chars):
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif angles and depth == 0 and c == "<":
            before = s[:j].rstrip()
            if before.endswith("operator") or s[j + 1:j + 2] in "<=":
                continue
            if before and (before[-1].isalnum() or before[-1] == "_"):
                angle += 1
        elif angles and depth == 0 and c == ">" and angle > 0 and s[j - 1] != "-":
            angle -= 1
        elif depth == 0 and angle == 0 and c in chars:
            if c == "=" and (s[j + 1:j + 2] == "=" or (j > 0 and s[j - 1] in "=!<>+-*/%^&|")
                             or re.search(r"\boperator\s*$", s[:j])):
                continue
            return j
    return -1


def split_declarators(s):
    """Offsets where the declarators after the first start (after a comma outside brackets)."""
    starts = [0]
    depth = angle = 0
    seen_equals = False
    for j, c in enumerate(s):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and not seen_equals and c == "<" and s[:j].rstrip()[-1:].isalnum():
            angle += 1
        elif depth == 0 and not seen_equals and c == ">" and angle > 0:
            angle -= 1
        elif depth == 0 and angle == 0 and c == "=":
            seen_equals = True
        elif depth == 0 and angle == 0 and c == ",":
            starts.append(j + 1)
            seen_equals = False
    return starts


class FileScan:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8", errors="replace") as f:
            self.text = clean(f.read())
        self.lines = [newline.start() for newline in re.finditer("\n", self.text)]
        self.names = []  # (name, line)

    def line(self, pos):
        return bisect.bisect_left(self.lines, pos) + 1

    def add(self, name, pos):
        if name and name not in KEYWORDS:
            self.names.append((name, self.line(pos)))

    def scan(self):
        s = self.text
        stack = []  # one entry per enclosing namespace: True when unnamed
        start = i = 0
        while i < len(s):
            c = s[i]
            if c == "{":
                i = self.open_brace(start, i, stack)
                if i < 0:  # a namespace opened
                    i = -i
                    start = i
                elif s[i - 1] == "}" and self.is_body:
                    start = i
                continue
            if c == "}":
                if s[start:i].strip():
                    i += 1  # closes what a macro opened (KORMID_PROXY's class)
                    continue
                if stack:
                    stack.pop()
                i += 1
                start = i
                continue
            if c == ";":
                self.declaration(start, i, any(stack))
                i += 1
                start = i
                continue
            if c in "([":
                i = matching(s, i)  # a brace in here (a default argument `= {}`) opens no scope
                continue
            i += 1
        return self

    def open_brace(self, start, i, stack):
        """Handles a brace at namespace scope; returns where to go on (negated after a namespace)."""
        s = self.text
        chunk = s[start:i]
        self.is_body = False
        m = re.fullmatch(r"\s*(inline\s+)?namespace\b\s*([\w:]*)\s*(\[\[[^\]]*\]\])?\s*", chunk)
        if m:
            stack.append(m.group(2) == "")
            return -(i + 1)
        if re.fullmatch(r'\s*extern\s*"\s*"\s*', chunk):
            stack.append(False)
            return -(i + 1)
        local = any(stack)
        p = strip_prefixes(chunk)
        head = chunk[p:]
        if not head.strip():
            # A body a macro heads (a test's): what follows it starts afresh, as after a function.
            self.is_body = True
            return matching(s, i)
        m = TYPE_HEAD.match(head)
        if m and first_top_level(head, "(=", True) < 0:
            end = matching(s, i)
            if not head[m.end():].lstrip().startswith("::"):
                self.add(m.group(5), start + p + m.start(5))
                if m.group(1) == "enum" and not m.group(2):
                    body = s[i + 1:end - 1]
                    at = i + 1
                    for item in body.split(","):
                        e = IDENT.search(item)
                        if e:
                            self.add(e.group(0), at + e.start())
                        at += len(item) + 1
            return end  # what follows (`};` or declarators) ends at the next `;`
        paren = first_top_level(head, "(=", True)
        if paren >= 0 and head[paren] == "(":
            tail = head[matching(head, paren):]
            init_list = re.match(r"[^:]*:(?!:)", tail) and not re.match(r"\s*->", tail)
            last = head.rstrip()[-1:]
            if init_list and (last.isalnum() or last in "_>"):
                return matching(s, i)  # a member's braced initializer
            self.declaration(start, i, local)
            self.is_body = True
            return matching(s, i)
        return matching(s, i)  # an initializer: the declaration ends at its `;`

    def declaration(self, start, end, in_unnamed):
        s = self.text[start:end]
        for m in PROXY.finditer(s):
            self.add(m.group(2) or m.group(1) + "Client", start + m.start(1))
        p = strip_prefixes(s)
        body = s[p:]
        if not body.strip():
            return
        words = IDENT.findall(body)
        if not words or words[0] in ("static_assert", "friend", "return"):
            return
        if words[0] == "using":
            m = re.match(r"\s*using\s+(\w+)\s*=", body)
            if m:
                self.add(m.group(1), start + p + m.start(1))
            return
        if words[0] == "typedef":
            last = list(IDENT.finditer(body))[-1]
            self.add(last.group(0), start + p + last.start())
            return
        m = TYPE_HEAD.match(body)
        if m:
            # `struct X;` declares only; `struct X {...} x;` (body already seen) declares x too.
            close = body.rfind("}")
            if close < 0:
                return
            rest = body[close + 1:]
            v = IDENT.search(rest)
            if v and in_unnamed:
                self.add(v.group(0), start + p + close + 1 + v.start())
            return
        # `constexpr int colA = 1, colB = 2;`: the names after the first share its specifiers.
        parts = split_declarators(body)
        body = body[: parts[1] - 1] if len(parts) > 1 else body
        cut = first_top_level(body, "=", True)
        declarator = body if cut < 0 else body[:cut]
        paren = first_top_level(declarator, "(", True)
        is_function = paren >= 0
        if is_function:
            before = declarator[:paren].rstrip()
            m = re.search(r"(\w+)$", before)
            if not m:
                return
            name_at = m.start(1)
        else:
            trimmed = re.sub(r"(\s*(\[[^\]]*\]|\{[^{}]*\}))+\s*$", "", declarator)
            m = re.search(r"(\w+)\s*$", trimmed)
            if not m:
                return
            name_at = m.start(1)
        name = m.group(1)
        prefix = declarator[:name_at]
        if prefix.rstrip().endswith("::") or re.search(r"\boperator\s*$", prefix) or name == "operator":
            return
        if re.search(r"\boperator\b", declarator[:name_at + len(name)]):
            return
        specifiers = set(IDENT.findall(prefix))
        local = in_unnamed or "static" in specifiers
        if not is_function and not local and "extern" not in specifiers and "inline" not in specifiers:
            # A namespace-scope constant has internal linkage as well.
            local = "constexpr" in specifiers or re.search(r"\bconst\b(?![^<]*>)", prefix) is not None
            if local and "*" in prefix and not re.search(r"\*\s*const\b", prefix):
                local = False  # a pointer to const is itself a variable with external linkage
        if local and prefix.strip():
            self.add(name, start + p + name_at)
            whole = s[p:]
            for at in parts[1:]:
                m = re.match(r"[\s*&]*(\w+)", whole[at:])
                if m:
                    self.add(m.group(1), start + p + at + m.start(1))


def cmake_libraries():
    """The client libraries' .cpp files, as listed in src/**/CMakeLists.txt, and the server's."""
    libs = {}
    for cmake in sorted(glob.glob(os.path.join(root, "src", "**", "CMakeLists.txt"), recursive=True)):
        folder = os.path.dirname(cmake)
        with open(cmake, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for m in re.finditer(r"target_sources\s*\(\s*(\w+)\s+([^)]*)\)", text):
            files = libs.setdefault(m.group(1), [])
            for word in m.group(2).split():
                if word.endswith(".cpp"):
                    files.append(os.path.normpath(os.path.join(folder, word)))
    server = []
    for part in ("store", "access", "wire", "modules", "demo"):
        server += sorted(glob.glob(os.path.join(root, "appserver", part, "*.cpp")))
    libs["kormid_appserver_lib"] = server
    libs["kormid_testsupport"] = sorted(glob.glob(os.path.join(root, "tests", "support", "*.cpp")))
    # The fuzz targets share one program, compiled as one unit.
    libs["kormid_fuzz"] = sorted(glob.glob(os.path.join(root, "tests", "fuzz", "*.cpp"))
                                 + glob.glob(os.path.join(root, "tests", "**", "fuzz_*.cpp"), recursive=True))
    # Test programs of more than one file are compiled in batches too.
    for cmake in sorted(glob.glob(os.path.join(root, "tests", "**", "CMakeLists.txt"), recursive=True)):
        folder = os.path.dirname(cmake)
        with open(cmake, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for m in re.finditer(r"kormid_add_(?:appserver_)?test\s*\(\s*(\w+)\s+([^)]*)\)", text):
            files = [os.path.normpath(os.path.join(folder, w)) for w in m.group(2).split() if w.endswith(".cpp")]
            # The programs of a group share one program.
            group = re.search(r"\bGROUP\s+(\w+)", m.group(2))
            if group:
                libs.setdefault(group.group(1), []).extend(files)
            elif len(files) > 1:
                libs[m.group(1)] = files
    return libs


if args:
    libraries = {"files": [os.path.abspath(a) for a in args]}
else:
    libraries = cmake_libraries()

status = 0
for library, files in sorted(libraries.items()):
    where = {}
    for path in files:
        seen = set()
        for name, line in FileScan(path).scan().names:
            if name in seen:
                continue  # an overload or a declaration before the definition: one file
            seen.add(name)
            where.setdefault(name, []).append((path, line))
    for name, places in sorted(where.items()):
        if len(places) < 2:
            continue
        status = 1
        print(f"unity names: {library}: file-local '{name}' in {len(places)} files:")
        for path, line in places:
            print(f"  {os.path.relpath(path, root) if not args else path}:{line}")
if status:
    print("unity names: give each a name that says what it does in its file (files of a library may share a batch)")
sys.exit(status)
PYTHON
