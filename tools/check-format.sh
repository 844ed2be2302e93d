#!/usr/bin/env bash
# Fails when a tracked C++ file differs from .clang-format, or when a text literal is written as
# QStringLiteral("…") rather than u"…"_s. With --fix, reformats in place instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inc' 2>/dev/null || find src appserver tests bench -name '*.cpp' -o -name '*.h' -o -name '*.inc')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
# In batches on every core: one clang-format over every file took seconds of a run of test.sh.
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run -Werror 2>/tmp/kormid-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/kormid-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format: /'
  echo "format: run tools/check-format.sh --fix"
  status=1
fi
rm -f /tmp/kormid-format.$$
if grep -nE 'QStringLiteral\(\s*u?R?"' "${files[@]}"; then
  echo 'format: write text literals as u"…"_s'
  status=1
fi
exit $status
