#!/usr/bin/env bash
# Fails on a `catch (...)` block that swallows what it caught: its body must rethrow (`throw`), keep
# the exception to hand on (std::current_exception), or write a log line (AddToLog…, logCaught,
# qWarning/qCritical, fprintf to stderr). A typed catch may handle what it caught in code of its own
# (a default, a return), but not with an empty body. Comments do not count.
#   tools/check-catch.sh          checks src/ and appserver/
#   tools/check-catch.sh PATH...  checks the given files and folders
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# KORMID_PYTHON, where set, is the interpreter itself: a version manager's python3 (pyenv's shim)
# starts a dozen processes before it. The standard library is all it needs: no site packages (-S).
exec "${KORMID_PYTHON:-python3}" -S - "$root" "$@" <<'PYTHON'
import os
import re
import sys

root = sys.argv[1]
paths = sys.argv[2:] or [os.path.join(root, "src"), os.path.join(root, "appserver")]

CATCH_ALL = re.compile(r"\bcatch\s*\(\s*\.\.\.\s*\)\s*\{")
TYPED = re.compile(r"\bcatch\s*\((?!\s*\.\.\.\s*\))[^()]*\)\s*\{")
HANDLED = re.compile(
    r"\bthrow\b|current_exception|\bAddToLog\w*\s*\(|\blogCaught\s*\(|\bq(Warning|Critical|Fatal)\s*\("
    r"|\bfprintf\s*\(\s*stderr\b")
SPECIAL = re.compile(r"//|/\*|[\"']")


def blank(text):
    """The code with comments, string and character literals blanked out; lines stay where they are."""
    out = []
    i, n = 0, len(text)
    while i < n:
        # What lies before the next comment or literal stays as it is.
        special = SPECIAL.search(text, i)
        if not special:
            out.append(text[i:])
            break
        out.append(text[i:special.start()])
        i = special.start()
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            raw = re.search(r'R"([^(\s]*)\($', text[max(0, i - 20):i + 1]) if c == '"' else None
            if raw:
                end = text.find(")" + raw.group(1) + '"', i)
                j = n if end < 0 else end + len(raw.group(1)) + 2
            else:
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j += 1
            out.append(c + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def files():
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    if name.endswith((".cpp", ".h", ".inc")):
                        yield os.path.join(folder, name)
        else:
            yield path


def body(code, match):
    """The text between the block's braces."""
    depth, i = 1, match.end()
    while i < len(code) and depth:
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        i += 1
    return code[match.end():i - 1]


failures = 0
for path in files():
    with open(path, encoding="utf-8") as f:
        code = blank(f.read())
    found = [(m, "catch (...) neither logs nor rethrows") for m in CATCH_ALL.finditer(code)
             if not HANDLED.search(body(code, m))]
    found += [(m, "a typed catch with an empty body drops what it caught") for m in TYPED.finditer(code)
              if not body(code, m).strip()]
    for match, why in sorted(found, key=lambda f: f[0].start()):
        line = code.count("\n", 0, match.start()) + 1
        print(f"catch: {os.path.relpath(path, root)}:{line}: {why}")
        failures += 1
if failures:
    print("catch: log what was caught (logCaught), handle it, or let it go on to the error report")
sys.exit(1 if failures else 0)
PYTHON
