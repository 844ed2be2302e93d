#!/usr/bin/env bash
# Rounds of a server's quiet moment and stop, as an office has them: the substitute server started on
# the demo database on a free loopback port, a login and a page turn, then no call until the server
# logs that it has given its freed memory back (every other round two seconds more), then SIGTERM.
# Each round must end with status 0.
# Usage: tools/quiet-stops.sh [rounds=50] [build folder=build]; exits 1 if any round did not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-50}
build=${2:-$root/build}
server="$build/appserver/kormid-appserver"
run=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT
password=Quiet-Stop-1
printf '[server]\npasswordIterations = 1000\nreservedConnections = 64\n[accounts]\nadmin = %s\n' "$password" \
  >"$run/appserver.conf"
login=$(printf '1.0.0.1@kormid@admin:%s' "$password" | base64 -w0)
# Waits up to $2 tenths of a second for the command $1 to succeed while the server runs.
await() {
  for _ in $(seq 1 "$2"); do
    if eval "$1"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
failed=0
for round in $(seq 1 "$rounds"); do
  rm -f "$run/port"
  "$server" --address 127.0.0.1 --port 0 --port-file "$run/port" --database "$run/demo.sqlite" \
    --config "$run/appserver.conf" >/dev/null 2>"$run/log" &
  pid=$!
  # The first start fills the demo database.
  why=""
  if ! await '[ -s "$run/port" ]' 1200; then
    why="it did not listen"
  else
    base="http://127.0.0.1:$(tr -dc '0-9' <"$run/port")/datasnap/rest"
    pragma=$(curl -sS -D - -o /dev/null -H "Authorization: Basic $login" -d '{"_parameters":[]}' \
      "$base/DSAdmin/%22GetPlatformName%22/" | tr -d '\r' | sed -n 's/^[Pp]ragma: //p')
    status=$(curl -sS -o /dev/null -w '%{http_code}' -H "Pragma: $pragma" -d '{"_parameters":[1,25,"DEFAULT"]}' \
      "$base/TdsnProject/%22getResultLimit%22/")
    if [ "$status" != 200 ]; then
      why="the page turn got HTTP $status"
    elif ! await 'grep -q "quiet, freed memory given back" "$run/log"' 300; then
      why="it did not log its quiet give-back"
    elif [ $((round % 2)) -eq 0 ]; then
      sleep 2 # every other round stopped after the calls' threads have closed their connections too
    fi
  fi
  kill -TERM "$pid" 2>/dev/null || true
  code=0
  wait "$pid" || code=$?
  pid=""
  if [ "$code" -ne 0 ]; then
    why="${why:+$why; }it ended with status $code$( [ "$code" -gt 128 ] && echo " (signal $((code - 128)))")"
  fi
  if [ -n "$why" ]; then
    failed=$((failed + 1))
    echo "round $round: $why"
    sed 's/^/  server: /' "$run/log" | tail -n 20
  fi
done
echo "$((rounds - failed)) of $rounds rounds ended with status 0"
[ "$failed" -eq 0 ]
