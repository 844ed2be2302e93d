#!/usr/bin/env bash
# Fails when the client runs the event loop from inside an operation (processEvents): a click or
# key press handled there starts a second action inside the first. A window that must show itself
# before a long operation paints through platform::widgets::paintNow.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
# platform/widgets/PaintNow.cpp is the one sanctioned place: it runs events only under an
# application-modal dialog, which alone takes the user's input.
if grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' '\bprocessEvents[[:space:]]*\(' "$root/src" |
  grep -v "^$root/src/platform/widgets/PaintNow.cpp:"; then
  echo "event loop: processEvents() in src/ (above); paint with platform::widgets::paintNow or defer the work"
  exit 1
fi
