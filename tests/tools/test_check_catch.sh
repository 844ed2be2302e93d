#!/usr/bin/env bash
# Runs tools/check-catch.sh on small files, one a case: a `catch (...)` whose body only drops the
# error (empty, a comment, a return, a log word in a comment or a string) must fail the check and be
# named with its file and line; one that logs, rethrows or keeps the exception must pass. A typed
# catch with an empty body fails as well.
source "$(dirname "$0")/cases.sh"
direct_python

# case_ NAME SILENT BODY: the body goes into a catch-all at line 5 of NAME.cpp; SILENT (1 or 0) says
# whether the check must name it. The files are checked together, one run for all.
silent=()
sound=()
case_() {
    local name=$1 expected=$2 body=$3
    write "$dir/$name.cpp" <<CPP
void run();

void f()
{
    try { run(); } catch (...) {
$body
    }
}
CPP
    if [ "$expected" -eq 1 ]; then silent+=("$name"); else sound+=("$name"); fi
}

case_ empty 1 ''
case_ comment-only 1 '        // The list stays as it was.'
case_ block-comment 1 '        /* AddToLogError(this, u"f"_s, u"x"_s); */'
case_ return-value 1 '        return;'
case_ log-word-in-string 1 '        const char* text = "AddToLogError(";'
case_ throw-in-comment 1 '        // throw;'
case_ nested-block-only 1 '        if (true) { cleanup(); }'
case_ rethrow 0 '        cleanup();
        throw;'
case_ translated 0 '        throw std::runtime_error("failed");'
case_ member-helper 0 '        m_app.AddToLogCaught(this, u"f"_s);'
case_ free-helper 0 '        logCaught(nullptr, u"f"_s);'
case_ log-error 0 '        dmApp->AddToLogError(this, u"f"_s, u"x"_s);'
case_ kept-for-later 0 '        failure = std::current_exception();'
case_ warning 0 '        qWarning("helper failed");'
case_ stderr 0 '        std::fprintf(stderr, "failed\n");'
case_ log-inside-nested-block 0 '        if (shown) {
            logCaught(nullptr, u"f"_s);
        }'

judge "the files together" 1 "$dir"/*.cpp
for name in "${silent[@]}"; do
    holds "$name" "$name.cpp:5:"
done
for name in "${sound[@]}"; do
    lacks "$name" "/$name.cpp:"
done
# Without a silent one the check passes.
sound_files=()
for name in "${sound[@]}"; do sound_files+=("$dir/$name.cpp"); done
judge "sound files" 0 "${sound_files[@]}"

# A typed catch may handle what it caught in code of its own, but an empty body (a comment is none)
# drops it; each silent catch is named with its own line, whatever braces strings hold.
write "$dir/a.cpp" <<'CPP'
void f()
{
    try { run(); } catch (const std::exception&) {
    }
    const char* brace = "}";
    try { run(); } catch (...) { logCaught(nullptr, u"f"_s); }
    try { run(); } catch ( ... ) { }
    try { run(); } catch (const platform::ServerError& e) { return fallback(e); }
    try { run(); } catch (const std::bad_alloc&) { /* nothing to do */ }
    try { run(); } catch (std::exception& e) { logCaught(nullptr, u"f"_s); }
    try { run(); } catch (const Error&) { if (x) { y(); } }
}
CPP
judge typed-and-spaced 1 "$dir/a.cpp"
named=""
rest=$output
while [[ $rest =~ a\.cpp:[0-9]+: ]]; do
    named+="${BASH_REMATCH[0]} "
    rest=${rest#*"${BASH_REMATCH[0]}"}
done
if [ "$named" != "a.cpp:3: a.cpp:7: a.cpp:9: " ]; then
    echo "FAIL typed-and-spaced: named $named"$'\n'"$output"
    failures=$((failures + 1))
fi

finish
