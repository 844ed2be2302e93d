#!/usr/bin/env bash
# Fails when the client runs the event loop from inside an operation outside the places listed
# below: a click, a key press or a timer handled in a nested loop starts a second action inside
# the first. Caught: a local QEventLoop (and its exec()), processEvents, sendPostedEvents, the
# event dispatcher, the application's own exec() and a test's qWait; and a modal progress dialog
# stepped by setValue, which runs processEvents itself whenever the dialog is modal. A modal
# dialog's or menu's exec() is no such loop: the dialog alone takes the user's input while it
# stands. A window that must show itself before a long operation paints through
# platform::widgets::paintNow.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

loops='\bQEventLoop|\bprocessEvents[[:space:]]*\(|\bsendPostedEvents[[:space:]]*\(|\bQAbstractEventDispatcher\b|\beventDispatcher[[:space:]]*\('
loops+='|\b(QCoreApplication|QGuiApplication|QApplication)::exec[[:space:]]*\(|\bqApp[[:space:]]*->[[:space:]]*exec[[:space:]]*\('
loops+='|\bqWait[[:space:]]*\(|\bQThread::exec\b'

# The sanctioned places: a file under src/ and what it may hold there.
sanctioned=(
  # The program's one main loop.
  'main.cpp:(QCoreApplication|QGuiApplication|QApplication)::exec'
  # paintNow sends the posted layout requests only; runModalEvents runs events only under an
  # application-modal dialog (the schedule save's progress and its cancel).
  'platform/widgets/PaintNow.cpp:sendPostedEvents|processEvents'
  # The one-second pause after every close of the connection: a local loop that excludes the
  # user's input, so the windows keep painting and no click starts an action inside the close.
  'app/u_dmAppSession.cpp:QEventLoop'
)

# The files whose progress dialog may be modal while it is stepped: an application-modal dialog,
# over which the events run as under platform::widgets::runModalEvents.
sanctionedModalProgress=(
  # The schedule save's progress and its cancel.
  'planning/u_frmProjectTimeSheet.cpp'
)

allowed() {
  local file=$1 code=$2 entry
  for entry in "${sanctioned[@]}"; do
    if [ "$file" = "src/${entry%%:*}" ] && ! grep -qE "$loops" <<<"$(sed -E "s/${entry#*:}//g" <<<"$code")"; then
      return 0
    fi
  done
  return 1
}

found=0
while IFS= read -r hit; do
  path=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  code=${rest#*:}
  # What a comment says runs nothing.
  code=${code%%//*}
  grep -qE "$loops" <<<"$code" || continue
  file=${path#"$root"/}
  allowed "$file" "$code" && continue
  echo "$file:$line:$code"
  found=1
done < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' "$loops" "$root/src" || true)

# A progress dialog by the name it is held under ("progress", "m_dialog", ...): made modal there
# (a window- or application-modal modality, setModal(true)) and stepped by setValue.
progressNames() {
  sed -E 's://.*$::' "$1" | grep -oE '\bQProgressDialog[[:space:]]*[*&]?[[:space:]]*(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*|[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\(|=|\{)[[:space:]]*(new[[:space:]]+QProgressDialog|std::make_(shared|unique)<QProgressDialog>)' |
    sed -E 's/^QProgressDialog[[:space:]]*[*&]?[[:space:]]*(const[[:space:]]+)?//; s/[[:space:]]*(\(|=|\{).*$//' | sort -u
}

while IFS= read -r path; do
  file=${path#"$root"/}
  sanctioned=0
  for entry in "${sanctionedModalProgress[@]}"; do
    [ "$file" = "src/$entry" ] && sanctioned=1
  done
  [ "$sanctioned" -eq 1 ] && continue
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    access="\b$name[[:space:]]*(->|\.)[[:space:]]*"
    sed -E 's://.*$::' "$path" |
      grep -qE "$access(setWindowModality[[:space:]]*\([[:space:]]*Qt::(WindowModal|ApplicationModal)|setModal[[:space:]]*\([[:space:]]*true)" || continue
    while IFS= read -r hit; do
      line=${hit%%:*}
      code=${hit#*:}
      grep -qE "$access""setValue[[:space:]]*\(" <<<"${code%%//*}" || continue
      echo "$file:$line:$code"
      echo "  (a modal progress dialog's setValue runs processEvents: make it not modal and paint it)"
      found=1
    done < <(grep -nE "$access""setValue[[:space:]]*\(" "$path" || true)
  done < <(progressNames "$path")
done < <(grep -rlE --include='*.cpp' --include='*.h' --include='*.inc' 'QProgressDialog' "$root/src" || true)

if [ "$found" -ne 0 ]; then
  echo "event loop: a nested loop in src/ (above) outside the sanctioned places (tools/check-event-loop.sh);"
  echo "paint with platform::widgets::paintNow or defer the work"
  exit 1
fi
