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

# without PATTERN TEXT: TEXT with every match of PATTERN taken out, as sed's s/PATTERN//g.
without() {
  local rest=$2 out=""
  while [[ $rest =~ $1 ]]; do
    out+=${rest%%"${BASH_REMATCH[0]}"*}
    rest=${rest#*"${BASH_REMATCH[0]}"}
  done
  printf '%s' "$out$rest"
}

allowed() {
  local file=$1 code=$2 entry
  for entry in "${sanctioned[@]}"; do
    if [ "$file" = "src/${entry%%:*}" ] && ! [[ $(without "${entry#*:}" "$code") =~ $loops ]]; then
      return 0
    fi
  done
  return 1
}

# One grep reads the tree; the lines are judged in the shell: a process a line or a file cost more
# than the check itself.
mapfile -t hits < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' \
  "$loops|QProgressDialog" "$root/src" || true)

found=0
for hit in "${hits[@]}"; do
  path=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  code=${rest#*:}
  # What a comment says runs nothing.
  code=${code%%//*}
  [[ $code =~ $loops ]] || continue
  file=${path#"$root"/}
  allowed "$file" "$code" && continue
  echo "$file:$line:$code"
  found=1
done

# A progress dialog by the name it is held under ("progress", "m_dialog", ...): made modal there
# (a window- or application-modal modality, setModal(true)) and stepped by setValue.
declaration='\bQProgressDialog[[:space:]]*[*&]?[[:space:]]*(const[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*|[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\(|=|\{)[[:space:]]*(new[[:space:]]+QProgressDialog|std::make_(shared|unique)<QProgressDialog>)'
typePart='^QProgressDialog[[:space:]]*[*&]?[[:space:]]*(const[[:space:]]+)?'

# checkProgress FILE PATH: the file's modal progress dialogs stepped by setValue.
checkProgress() {
  local file=$1 raw code name access modal step made i
  local -a lines=() codes=()
  local -A names=() reports=()
  mapfile -t lines <"$2"
  for raw in "${lines[@]}"; do
    code=${raw%%//*}
    codes+=("$code")
    # Each declaration's name, left to right along the line.
    while [[ $code == *QProgressDialog* && $code =~ $declaration ]]; do
      name=${BASH_REMATCH[0]}
      code=${code#*"$name"}
      [[ $name =~ $typePart ]] && name=${name#"${BASH_REMATCH[0]}"}
      name=${name%%[[:space:]({=]*}
      [ -z "$name" ] || names[$name]=1
    done
  done
  for name in "${!names[@]}"; do
    access="\b$name[[:space:]]*(->|\.)[[:space:]]*"
    modal="${access}(setWindowModality[[:space:]]*\([[:space:]]*Qt::(WindowModal|ApplicationModal)|setModal[[:space:]]*\([[:space:]]*true)"
    step="${access}setValue[[:space:]]*\("
    made=0
    for code in "${codes[@]}"; do
      if [[ $code =~ $modal ]]; then
        made=1
        break
      fi
    done
    [ "$made" -eq 1 ] || continue
    for i in "${!codes[@]}"; do
      [[ ${codes[i]} =~ $step ]] || continue
      reports[$name]+="$file:$((i + 1)):${lines[i]}"$'\n'
      reports[$name]+="  (a modal progress dialog's setValue runs processEvents: make it not modal and paint it)"$'\n'
    done
  done
  [ ${#reports[@]} -gt 0 ] || return 0
  found=1
  # Name by name, in sort's order.
  while IFS= read -r name; do
    printf '%s' "${reports[$name]}"
  done < <(printf '%s\n' "${!reports[@]}" | sort)
}

declare -A progressFiles=()
for hit in "${hits[@]}"; do
  path=${hit%%:*}
  rest=${hit#*:}
  [[ ${rest#*:} == *QProgressDialog* && -z ${progressFiles[$path]:-} ]] || continue
  progressFiles[$path]=1
  file=${path#"$root"/}
  exempt=0
  for entry in "${sanctionedModalProgress[@]}"; do
    [ "$file" = "src/$entry" ] && exempt=1
  done
  [ "$exempt" -eq 1 ] || checkProgress "$file" "$path"
done

if [ "$found" -ne 0 ]; then
  echo "event loop: a nested loop in src/ (above) outside the sanctioned places (tools/check-event-loop.sh);"
  echo "paint with platform::widgets::paintNow or defer the work"
  exit 1
fi
