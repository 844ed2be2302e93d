# Sourced by the tests of the tools' checks, with the check under test as the first argument: the
# check, a scratch folder removed at the end, a count of the failed cases and `finish` to report it.
# What a case does runs in the shell where it can: a process costs more here than a case's check.
set -uo pipefail
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures case(s) failed"
        exit 1
    fi
    echo "all cases passed"
}

# direct_python: the checks written in Python run the interpreter itself, not a version manager's
# shim (pyenv's starts a dozen processes a call); test.sh names it once for all of them.
direct_python() {
    if [ -z "${KORMID_PYTHON:-}" ]; then
        KORMID_PYTHON=$(python3 -c 'import sys; print(sys.executable)')
        export KORMID_PYTHON
    fi
}

# write FILE: the standard input (a here-document) into FILE.
write() {
    local text
    IFS= read -r -d '' text
    printf '%s' "$text" >"$1"
}

# judge NAME EXPECTED-STATUS ARGS...: one run of the check on ARGS, its output left in $output; the
# case fails when the status differs.
judge() {
    local name=$1 expected=$2 status
    shift 2
    output=$("$check" "$@" 2>&1)
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: status $status, expected $expected"$'\n'"$output"
        failures=$((failures + 1))
    fi
}

# holds NAME TEXT: the case fails unless the last output holds TEXT; lacks NAME TEXT: unless it
# does not.
holds() {
    if [[ $output != *"$2"* ]]; then
        echo "FAIL $1: no \"$2\" in"$'\n'"$output"
        failures=$((failures + 1))
    fi
}
lacks() {
    if [[ $output == *"$2"* ]]; then
        echo "FAIL $1: \"$2\" in"$'\n'"$output"
        failures=$((failures + 1))
    fi
}

# Cases of a check that reads a tree, one file each: `fixture NAME EXPECTED-STATUS FILE TEXT [WANT]`
# puts TEXT into FILE (a path in the tree) of the tree of the cases that must fail (1) or of those
# that must pass (0). judge_fixtures then runs the check once on each tree: the failing tree must
# fail and name each of its cases (WANT), the passing one pass and name none of its files.
fixture_files=()
fixture_texts=()
fixture_failing=()
fixture_passing=()
fixture() {
    local name=$1 expected=$2 file=$3 text=$4 want=${5:-}
    local path=$dir/$expected/$file seen
    for seen in "${fixture_files[@]}"; do
        if [ "$seen" = "$path" ]; then
            echo "FAIL $name: $file is another case's file"
            failures=$((failures + 1))
            return
        fi
    done
    fixture_files+=("$path")
    fixture_texts+=("$text")
    if [ "$expected" -eq 0 ]; then
        fixture_passing+=("$name" "$file:")
    elif [ -n "$want" ]; then
        fixture_failing+=("$name" "$want")
    else
        echo "FAIL $name: a failing case says what the check must name"
        failures=$((failures + 1))
    fi
}

# judge_fixtures: see fixture.
judge_fixtures() {
    local i
    mkdir -p "$dir/0" "$dir/1" "${fixture_files[@]%/*}"
    for i in "${!fixture_files[@]}"; do
        printf '%s' "${fixture_texts[i]}" >"${fixture_files[i]}"
    done
    judge "the failing cases" 1 "$dir/1"
    for ((i = 0; i < ${#fixture_failing[@]}; i += 2)); do
        holds "${fixture_failing[i]}" "${fixture_failing[i + 1]}"
    done
    judge "the passing cases" 0 "$dir/0"
    for ((i = 0; i < ${#fixture_passing[@]}; i += 2)); do
        lacks "${fixture_passing[i]}" "${fixture_passing[i + 1]}"
    done
}
