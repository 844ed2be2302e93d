#!/usr/bin/env bash
# Fails on a relative link of README.md, CONTRIBUTING.md or docs/*.md that leads nowhere: a file or
# folder that does not exist, or an #anchor that no heading of its document makes (as GitHub makes
# them: lower case, punctuation dropped, spaces as hyphens, a repeated heading numbered). Images
# count as links. Links in code spans and code blocks, and links of a scheme (https:, mailto:), are
# not followed.
#   tools/check-doc-links.sh         checks this tree
#   tools/check-doc-links.sh ROOT    checks the tree at ROOT
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
# KORMID_PYTHON, where set, is the interpreter itself: a version manager's python3 (pyenv's shim)
# starts a dozen processes before it. The standard library is all it needs: no site packages (-S).
exec "${KORMID_PYTHON:-python3}" -S - "$root" <<'PYTHON'
import glob
import os
import re
import sys

root = os.path.abspath(sys.argv[1])

FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) outside code blocks, with code spans blanked."""
    fenced = False
    for n, line in enumerate(text.split("\n"), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield n, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def slug(heading):
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


anchors_of = {}


def anchors(path):
    if path not in anchors_of:
        found, seen = set(), {}
        with open(path, encoding="utf-8") as f:
            text = f.read()
        fenced = False
        for line in text.split("\n"):
            if FENCE.match(line):
                fenced = not fenced
                continue
            m = None if fenced else HEADING.match(line)
            if m:
                base = slug(m.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else f"{base}-{count}")
        anchors_of[path] = found
    return anchors_of[path]


documents = [os.path.join(root, name) for name in ("README.md", "CONTRIBUTING.md")]
documents += sorted(glob.glob(os.path.join(root, "docs", "**", "*.md"), recursive=True))
failures = []
for document in documents:
    if not os.path.isfile(document):
        continue
    where = os.path.relpath(document, root)
    with open(document, encoding="utf-8") as f:
        text = f.read()
    for n, line in prose_lines(text):
        for m in LINK.finditer(line):
            target = m.group(1)
            if not target or SCHEME.match(target):
                continue
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
            if not os.path.exists(resolved):
                failures.append(f"{where}:{n}: {target}: no such file")
            elif anchor and not resolved.endswith(".md"):
                failures.append(f"{where}:{n}: {target}: an anchor into a file that is no document")
            elif anchor and anchor not in anchors(resolved):
                failures.append(f"{where}:{n}: {target}: no heading makes #{anchor}")
for f in failures:
    print("doc-links: " + f)
sys.exit(1 if failures else 0)
PYTHON
