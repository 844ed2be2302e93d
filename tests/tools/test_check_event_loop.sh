#!/usr/bin/env bash
# Runs tools/check-event-loop.sh on a one-file tree: a call of processEvents, of either class or
# through a pointer, must fail and be named with its file and line; a file without one must pass.
source "$(dirname "$0")/cases.sh"

# case NAME EXPECTED-STATUS LINE: src/app/u_frmX.cpp holds LINE at line 3.
case_() {
    local name=$1 expected=$2 text=$3
    rm -rf "$dir/src"
    mkdir -p "$dir/src/app"
    printf 'void f()\n{\n%s\n}\n' "$text" >"$dir/src/app/u_frmX.cpp"
    local output status
    output=$("$check" "$dir" 2>&1)
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: status $status, expected $expected"$'\n'"$output"
        failures=$((failures + 1))
    elif [ "$expected" -ne 0 ] && ! grep -qF -- "src/app/u_frmX.cpp:3:" <<<"$output"; then
        echo "FAIL $name: the file and line are not named in"$'\n'"$output"
        failures=$((failures + 1))
    fi
}

case_ core-application 1 '    QCoreApplication::processEvents();'
case_ application-with-flags 1 '    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);'
case_ through-a-pointer 1 '    qApp->processEvents ();'
case_ paint-only 0 '    platform::widgets::paintNow(this);'
case_ other-name 0 '    processEventsLater(this);'

finish
