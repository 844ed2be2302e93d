#!/usr/bin/env bash
# Runs tools/check-unity-names.sh on two small files at a time: a file-local name defined in both
# must fail the check and be named with the file and line of each; names that are not file-local,
# or differ, must pass.
source "$(dirname "$0")/cases.sh"
direct_python

# case NAME EXPECTED-STATUS "EXPECTED-LINE..." : a.cpp and b.cpp hold the case's two files; a line
# that starts with "!" must not be in the output.
case_() {
    local name=$1 expected=$2 want
    shift 2
    judge "$name" "$expected" "$dir/a.cpp" "$dir/b.cpp"
    for want in "$@"; do
        if [[ $want == !* ]]; then lacks "$name" "${want#!}"; else holds "$name" "$want"; fi
    done
}

# Same-named static helpers with different parameters: in one batch a call binds to the better one.
write "$dir/a.cpp" <<'CPP'
#include "a.h"

static int count(const QString& text)
{
    return text.size();
}
CPP
write "$dir/b.cpp" <<'CPP'
#include "b.h"

namespace app {

static int count(int value) { return value; }

int twice(int v) { return count(v) * 2; }

} // namespace app
CPP
case_ static-functions 1 "'count'" "$dir/a.cpp:3" "$dir/b.cpp:5"

# An unnamed namespace: a function, a type, a constant, an alias and an enumerator, each in both.
write "$dir/a.cpp" <<'CPP'
namespace reports {
namespace {

const QString kStore = u"a"_s;
constexpr int kWidth = 190;
using Rec = records::Contact;
enum Column { colName, colDate };

struct Row {
    QString name;
};

// The text of a cell; "{" in a comment or a string must not confuse the reader.
QString text(const Row& row)
{
    const char* open = "{";
    return row.name + QLatin1String(open);
}

} // namespace
} // namespace reports
CPP
write "$dir/b.cpp" <<'CPP'
namespace {

KORMID_PROXY(TdsnProject)
KORMID_METHOD(getResult, dsn::ResultTable)
};

const auto byName = [](const QString& a, const QString& b) { return a < b; };
static const QStringList kStore{ u"x"_s, u"y"_s };
const int kWidth(5);
using Rec = records::Project;
enum { colDate = 3 };
class Row : public QObject {
};
QString text(qint64 id) { return QString::number(id); }
} // namespace
CPP
case_ unnamed-namespace 1 "'kStore'" "$dir/a.cpp:4" "$dir/b.cpp:8" "'kWidth'" "$dir/b.cpp:9" \
    "'Rec'" "$dir/b.cpp:10" "'colDate'" "$dir/a.cpp:7" "$dir/b.cpp:11" "'Row'" "$dir/a.cpp:9" "$dir/b.cpp:12" \
    "'text'" "$dir/a.cpp:14" "$dir/b.cpp:14"

# Code that reads less plainly must not hide what follows it: a second declarator, a braced default
# argument, a class's assignment operator defined out of line.
write "$dir/a.cpp" <<'CPP'
namespace {

constexpr int colA = 1, colB = 2;

Column flag(const QString& name, const QString& label = {}, int width = 18)
{
    return column(name, label, width);
}

Column money(const QString& name) { return column(name, {}, 0); }

} // namespace

Rows& Rows::operator=(const Rows& other)
{
    m_rows = other.m_rows;
    return *this;
}

static Section list(const DataSet& table) { return Section { &table }; }
CPP
write "$dir/b.cpp" <<'CPP'
static const int colB = 3;
static Column money(const char* name, int size) { return column(name, size); }
namespace {
Declaration list(const QString& name);
}
CPP
case_ harder-reading 1 "'colB'" "$dir/a.cpp:3" "$dir/b.cpp:1" "'money'" "$dir/a.cpp:10" "'list'" "$dir/a.cpp:20" \
    "$dir/b.cpp:4"

# The same names where they are not file-local (members, locals, other files' public functions,
# definitions of a class's members), or file-local names that differ: the check passes.
write "$dir/a.cpp" <<'CPP'
namespace app {

namespace {
QString rowText(int row) { return QString::number(row); }
} // namespace

QString Form::text(int row) const
{
    static const QString kStore = u"a"_s;
    return rowText(row) + kStore;
}

Form::Form(QWidget* parent)
    : QWidget(parent)
    , m_items{ 1, 2 }
{
    const auto count = [](int v) { return v; };
    m_count = count(2);
}

} // namespace app
CPP
write "$dir/b.cpp" <<'CPP'
namespace budget {

class Sheet {
public:
    static int count(int value) { return value; }
    QString text() const;
};

QString text(const Sheet& sheet) { return sheet.text(); }

namespace {
QString cellText(qint64 id) { return QString::number(id); }
const char* kStore = "b";
} // namespace

} // namespace budget
CPP
case_ not-file-local 0

# Bodies a macro heads (tests in an unnamed namespace): the macro is no name, and a helper after
# them is still read as one.
write "$dir/a.cpp" <<'CPP'
namespace {

TEST_F(ListTest, First)
{
    call("x", { id });
}

TEST_F(ListTest, Second)
{
}

QString lines(int y) { return QString::number(y); }

} // namespace
CPP
write "$dir/b.cpp" <<'CPP'
namespace {

TEST_F(RulesTest, First)
{
}

TEST_F(RulesTest, Second)
{
}

Json lines(int y) { return y; }

} // namespace
CPP
case_ macro-bodies 1 "'lines'" "$dir/a.cpp:12" "$dir/b.cpp:11" "!'TEST_F'"

# A file-local name defined once per file, even when overloaded within it, is fine.
write "$dir/a.cpp" <<'CPP'
static int width(int a) { return a; }
static int width(const QString& a) { return a.size(); }
CPP
write "$dir/b.cpp" <<'CPP'
static int height(int a) { return a; }
CPP
case_ overloads-in-one-file 0

finish
