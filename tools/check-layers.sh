#!/usr/bin/env bash
# Fails when a folder of src/ or of appserver/ includes a folder above it. The layers, lowest first (a folder may
# include its own layer and those below it; src/main.cpp, the program entry, and src/u_SubsystemWindows,
# which registers every subsystem's windows, sit above them all):
#   platform < platform/widgets < server/filters < server < app < lists, reports < toolkit
#   < codelists, addressbook, strategy < planning, opinions < contracts
#   < project, projectinfo, budget, economy
# app holds the application module, session, window catalogue and main window; toolkit holds the
# register toolkit and no register's window; each subsystem above it puts its windows into the
# catalogue, and the main window only looks them up there.
# A data module (u_dm*) includes no window or dialog (u_frm*, u_dlg*) of any folder: windows learn
# of its changes through the application module's change notifier.
# The substitute server's parts, lowest first (appserver/main.cpp above them all):
#   sched < store < access < wire < modules < demo
# The tree checked is the repository's, or the one given as the first argument.
set -euo pipefail
shopt -s globstar dotglob nullglob
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# Every quoted include of both trees, read once by one grep ("tree/file:line:text"): a process a
# file or a line cost more than the check itself.
mapfile -t includes < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- src appserver)

# sorted LINE...: the lines in sort's order; only what is reported is sorted.
sorted() {
  [ $# -eq 0 ] || printf '%s\n' "$@" | sort
}

# check_tree DIR PREFIX RANKS...: folders of DIR and their ranks as "folder=rank" words; an include
# is read as PREFIX/folder/file.
check_tree() {
  local dir=$1 prefix=$2
  shift 2
  local -A rank=() folders=()
  local word
  for word in "$@"; do rank[${word%=*}]=${word#*=}; done
  local slashed='^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"/]+"'
  local include='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"'"$prefix"'(.+)/[^/"]+"'
  local status=0 folder line file rest at target unplaced=() above=()
  for file in "$dir"/*/**/*; do
    [[ $file == *.@(cpp|h|inc) && -f $file && ! -L $file ]] || continue
    folder=${file#"$dir"/}
    folders[${folder%/*}]=1
  done
  for folder in "${!folders[@]}"; do
    [ -n "${rank[$folder]:-}" ] || unplaced+=("$folder")
  done
  while IFS= read -r folder; do
    echo "layers: $dir/$folder has no place in tools/check-layers.sh"
    status=1
  done < <(sorted "${unplaced[@]}")
  for line in "${includes[@]}"; do
    [[ $line == "$dir"/* ]] || continue
    line=${line#"$dir"/}
    [[ ${line%%:*} == */* ]] || continue # a folder's file, not one of the tree's own
    [[ $line =~ $include ]] || continue
    file=${BASH_REMATCH[1]} target=${BASH_REMATCH[3]}
    folder=${file%/*}
    [ -n "${rank[$target]:-}" ] && [ -n "${rank[$folder]:-}" ] || continue
    rest=${line#*:}
    [ "${rank[$target]}" -gt "${rank[$folder]}" ] && [[ ${rest#*:} =~ $slashed ]] && above+=("$line")
  done
  while IFS= read -r line; do
    [[ $line =~ $include ]]
    file=${BASH_REMATCH[1]} at=${BASH_REMATCH[2]} target=${BASH_REMATCH[3]}
    echo "layers: $dir/$file:$at includes $target/, above ${file%/*}/"
    status=1
  done < <(sorted "${above[@]}")
  return $status
}

# check_data_modules: a data module's include of a window or a dialog.
check_data_modules() {
  local window='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?u_(frm|dlg)[^"/]*"'
  local status=0 line file rest hits=()
  for line in "${includes[@]}"; do
    [[ $line == src/* ]] || continue
    line=${line#src/}
    file=${line%%:*}
    rest=${line#*:}
    [[ ${file##*/} == u_dm* && ${rest#*:} =~ $window ]] && hits+=("$line")
  done
  while IFS= read -r line; do
    rest=${line#*:}
    echo "layers: src/${line%%:*}:${rest%%:*} includes a window, which a data module may not"
    status=1
  done < <(sorted "${hits[@]}")
  return $status
}

status=0
check_data_modules || status=1
check_tree src "" platform=1 platform/widgets=2 server/filters=3 server=4 app=5 lists=6 reports=6 toolkit=7 \
  codelists=8 addressbook=8 strategy=8 planning=9 opinions=9 contracts=10 \
  project=11 projectinfo=11 budget=11 economy=11 || status=1
check_tree appserver "appserver/" sched=0 store=1 access=2 wire=3 modules=4 demo=5 || status=1
exit $status
