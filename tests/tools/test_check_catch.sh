#!/usr/bin/env bash
# Runs tools/check-catch.sh on one small file per case: a `catch (...)` whose body only drops the
# error (empty, a comment, a return, a log word in a comment or a string) must fail and be named
# with its line; one that logs, rethrows or keeps the exception must pass.
set -uo pipefail
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# case_ NAME EXPECTED-STATUS EXPECTED-LINE BODY: the body goes into a catch-all at line 5 of a.cpp.
case_() {
    local name=$1 expected=$2 line=$3 body=$4
    cat >"$dir/a.cpp" <<CPP
void run();

void f()
{
    try { run(); } catch (...) {
$body
    }
}
CPP
    local output status
    output=$("$check" "$dir/a.cpp" 2>&1)
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: status $status, expected $expected"$'\n'"$output"
        failures=$((failures + 1))
    elif [ -n "$line" ] && ! grep -qF -- "a.cpp:$line:" <<<"$output"; then
        echo "FAIL $name: no a.cpp:$line in"$'\n'"$output"
        failures=$((failures + 1))
    fi
}

case_ empty 1 5 ''
case_ comment-only 1 5 '        // The list stays as it was.'
case_ block-comment 1 5 '        /* AddToLogError(this, u"f"_s, u"x"_s); */'
case_ return-value 1 5 '        return;'
case_ log-word-in-string 1 5 '        const char* text = "AddToLogError(";'
case_ throw-in-comment 1 5 '        // throw;'
case_ nested-block-only 1 5 '        if (true) { cleanup(); }'
case_ rethrow 0 '' '        cleanup();
        throw;'
case_ translated 0 '' '        throw std::runtime_error("failed");'
case_ member-helper 0 '' '        m_app.AddToLogCaught(this, u"f"_s);'
case_ free-helper 0 '' '        logCaught(nullptr, u"f"_s);'
case_ log-error 0 '' '        dmApp->AddToLogError(this, u"f"_s, u"x"_s);'
case_ kept-for-later 0 '' '        failure = std::current_exception();'
case_ warning 0 '' '        qWarning("helper failed");'
case_ stderr 0 '' '        std::fprintf(stderr, "failed\n");'
case_ log-inside-nested-block 0 '' '        if (shown) {
            logCaught(nullptr, u"f"_s);
        }'

# A typed catch is not a catch-all, and a second silent catch-all further down is named with its line.
cat >"$dir/a.cpp" <<'CPP'
void f()
{
    try { run(); } catch (const std::exception&) {
    }
    const char* brace = "}";
    try { run(); } catch (...) { logCaught(nullptr, u"f"_s); }
    try { run(); } catch ( ... ) { }
}
CPP
output=$("$check" "$dir/a.cpp" 2>&1)
status=$?
if [ "$status" -ne 1 ] || ! grep -qF "a.cpp:7:" <<<"$output" || [ "$(grep -c 'a.cpp:' <<<"$output")" -ne 1 ]; then
    echo "FAIL typed-and-spaced: status $status"$'\n'"$output"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
