#!/usr/bin/env bash
# Fails when a key the server reads from its configuration file is not explained in docs/server.md,
# naming the key; and when that document explains a key the server does not read, or another
# document explains one too. A key is what appserver/store/ServerConfig.cpp reads: the [server]
# section's tables and the keys it compares by name, and the sections it knows. It is explained by
# a row of the configuration table, "| `key` | …"; a section by its name in the document.
#   tools/check-config-doc.sh         checks this tree
#   tools/check-config-doc.sh ROOT    checks the tree at ROOT
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
# KORMID_PYTHON, where set, is the interpreter itself: a version manager's python3 (pyenv's shim)
# starts a dozen processes before it. The standard library is all it needs: no site packages (-S).
exec "${KORMID_PYTHON:-python3}" -S - "$root" <<'PYTHON'
import glob
import os
import re
import sys

root = sys.argv[1]
SOURCE = "appserver/store/ServerConfig.cpp"
DOC = "docs/server.md"

TABLE_KEY = re.compile(r'\{\s*"(\w+)",\s*&ServerConfig::')
NAMED_KEY = re.compile(r'\bkey\s*==\s*QLatin1String\("(\w+)"\)')
SECTION = re.compile(r'\bsection\s*==\s*QLatin1String\("(\w+)"\)')
SECTION_PREFIX = re.compile(r'\bsection\.startsWith\(QLatin1String\("(\w+):"\)\)')
ROW = re.compile(r"^\|\s*`(\w+)`\s*\|", re.M)


def read(path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def keys_read(source):
    """Each key the parser reads and the line that names it first."""
    keys = {}
    for pattern in (TABLE_KEY, NAMED_KEY):
        for m in pattern.finditer(source):
            keys.setdefault(m.group(1), source.count("\n", 0, m.start()) + 1)
    return keys


try:
    source = read(SOURCE)
    doc = read(DOC)
except OSError as e:
    print(f"config-doc: {e.filename}: {e.strerror}")
    sys.exit(1)

keys = keys_read(source)
sections = [f"[{s}]" for s in SECTION.findall(source) if s != "server"]
sections += [f"[{s}:" for s in SECTION_PREFIX.findall(source)]
sections = list(dict.fromkeys(sections))
failures = []
if not keys:
    failures.append(f"{SOURCE}: no key found: the check no longer reads the parser's tables")
explained = set(ROW.findall(doc))
for key, line in sorted(keys.items(), key=lambda k: k[1]):
    if key not in explained:
        failures.append(f"{DOC}: the key {key} ({SOURCE}:{line}) is not explained")
for key in sorted(explained - set(keys)):
    failures.append(f"{DOC}: explains {key}, which the server does not read")
for section in sections:
    if f"`{section}" not in doc:
        failures.append(f"{DOC}: the section {section.rstrip(']')}…] is not explained" if section.endswith(":")
                        else f"{DOC}: the section {section} is not explained")
# One place: no other document has a row of its own for a key.
others = [os.path.join(root, "README.md"), os.path.join(root, "CONTRIBUTING.md")]
others += [p for p in glob.glob(os.path.join(root, "docs", "**", "*.md"), recursive=True)
           if os.path.relpath(p, root) != DOC]
for path in others:
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for key in sorted(set(ROW.findall(text)) & set(keys)):
            failures.append(f"{os.path.relpath(path, root)}: explains {key} again; {DOC} is its one place")
for f in failures:
    print("config-doc: " + f)
sys.exit(1 if failures else 0)
PYTHON
