#!/usr/bin/env bash
# Starts the substitute server with demo data on a free loopback port, points the client's
# configuration at it, starts the client and stops the server when the client exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
client="$build/src/kormid-client"
server="$build/appserver/kormid-appserver"
client_config="$(dirname "$client")/configs/config.xml"
# The server reads the configuration beside its program first, else the example.
server_conf="$build/appserver/appserver.conf"
[ -f "$server_conf" ] || server_conf="$root/appserver/appserver.conf.example"

data="${XDG_DATA_HOME:-$HOME/.local/share}/kormid"
mkdir -p "$data"
chmod 700 "$data"

run=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=""
if [ -x "$server" ]; then
  "$server" --address 127.0.0.1 --port 0 --port-file "$run/port" \
    --database "$data/kormid-demo.sqlite" >"$run/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    if [ -s "$run/port" ]; then
      port=$(tr -dc '0-9' <"$run/port")
      [ -n "$port" ] && break
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
fi
if [ -z "$port" ]; then
  echo "The substitute server did not start; the client starts without it." >&2
  [ -s "$run/server.log" ] && sed 's/^/  server: /' "$run/server.log" >&2
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
  port=8080
fi

# Both servers (private and public) point at the demo server.
mkdir -p "$(dirname "$client_config")"
sed -e "s#<hostName>[^<]*</hostName>#<hostName>127.0.0.1</hostName>#" \
    -e "s#<port>[^<]*</port>#<port>$port</port>#" \
    "$root/configs/config.xml" >"$run/config.xml"
mv "$run/config.xml" "$client_config"

# ini_value FILE SECTION KEY: the value of "key = value" in [section] of the server's configuration.
ini_value() {
  awk -v section="[$2]" -v key="$3" '
    /^\[/ { in_section = ($0 == section) }
    in_section && $1 == key && $2 == "=" { sub(/^[^=]*=[ \t]*/, ""); print; exit }' "$1"
}
if [ -f "$server_conf" ]; then
  profile=$(ini_value "$server_conf" server accountProfile)
  password=$(ini_value "$server_conf" accounts admin)
  echo "Demo login: profile '${profile}', name 'admin', password '${password}' (server 127.0.0.1:$port)"
else
  echo "Demo login: name 'admin'; the password is in the server's configuration (server 127.0.0.1:$port)"
fi

"$client" || true
