# Sourced by the tests of the tools' checks, with the check under test as the first argument: the
# check, a scratch folder removed at the end, a count of the failed cases and `finish` to report it.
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
