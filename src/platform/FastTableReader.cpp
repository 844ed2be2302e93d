#include "platform/FastTableReader.h"

#include "platform/FastTableKeptDescriptors.h"
#include "platform/FastTableTexts.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace wire {

using namespace platform;

namespace {

using NotPlain = tablescan::JsonScan::NotPlain;

// How deep the table's object stands: in "result", in the answer's object.
constexpr int TableDepth = 3;

ColumnCells::Kind kindOf(FieldType t)
{
    if (t == FieldType::JsonValue)
        throw NotPlain {}; // kept as JSON text, which only the general reader writes
    return ColumnCells::kindFor(t);
}

// Reads the one JSON form the servers write a page in, {"result":[table]}, in one pass straight
// into the table's columns: the scan, its values and its texts in FastTableScan.h,
// FastTableValues.h and FastTableTexts.h. Anything it does not take as the general reader would
// is NotPlain.
class PlainReader : public tablescan::TextScan {
public:
    using TextScan::TextScan;

    ResultTable answer()
    {
        expect('{');
        if (key() != "result")
            throw NotPlain {};
        expect(':');
        expect('[');
        ResultTable table = tableObject();
        expect(']');
        expect('}');
        skipSpace();
        if (p != m_end)
            throw NotPlain {};
        return table;
    }

private:
    // One descriptor: [name, type, ordinal, subType, scale, size, precision, childPosition,
    // nullable, ...]; only scalars, whole numbers within int.
    ResultColumn descriptor(std::string_view& name)
    {
        expect('[');
        ResultColumn col;
        int index = 0;
        if (peek() != ']') {
            do {
                const char c = peek();
                if (c == '"') {
                    ++p;
                    const char* from = p;
                    const std::string_view text = string();
                    if (index == 0) {
                        // A column's name with escapes is no plain name.
                        if (text.data() != from)
                            throw NotPlain {};
                        name = text;
                    } else if (index == 1) {
                        throw NotPlain {};
                    }
                } else if (c == 't' || c == 'f' || c == 'n') {
                    bool null = false;
                    const bool flag = flagOrNull(null);
                    if (index <= 1)
                        throw NotPlain {};
                    if (index == 8 && !null)
                        col.nullable = flag;
                } else {
                    const Number n = number();
                    if (n.kind != Number::Signed || index == 0 || n.whole < std::numeric_limits<int>::min()
                        || n.whole > std::numeric_limits<int>::max())
                        throw NotPlain {};
                    const int i = int(n.whole);
                    if (index == 1)
                        col.type = FieldType(i);
                    else if (index == 3)
                        col.subType = FieldSubType(i);
                    else if (index == 4)
                        col.scale = i;
                    else if (index == 5)
                        col.size = i;
                    else if (index == 6)
                        col.precision = i;
                }
                ++index;
            } while (more(']'));
        } else {
            ++p;
        }
        if (index < 6)
            throw NotPlain {};
        return col;
    }

    // The values of one column, read as the general reader reads them; anything it would read
    // otherwise or refuse is not plain, into `cells`, which are empty. `rows`: how many the
    // columns before it had, or 0.
    void values(ColumnCells& cells, FieldType type, size_t rows)
    {
        using Kind = ColumnCells::Kind;
        cells.kind = kindOf(type);
        const size_t expected = rows ? rows : 32;
        // Numbers, flags and dates: a value each, and a null mark each from the first null on.
        const auto plain = [&](auto& into, auto read) {
            into.reserve(expected);
            eachValue([&](char c) {
                if (c == 'n') {
                    literal("null");
                    if (cells.null.empty()) {
                        cells.null.reserve(std::max(expected, into.size() + 1));
                        cells.null.assign(into.size(), 0);
                    }
                    into.push_back(0);
                    cells.null.push_back(1);
                } else {
                    into.push_back(read(c));
                    if (!cells.null.empty())
                        cells.null.push_back(0);
                }
            });
        };
        switch (cells.kind) {
        case Kind::Whole:
            plain(cells.whole, [this](char c) { return wholeValue(c); });
            break;
        case Kind::Real:
            plain(cells.real, [this](char c) { return realValue(c); });
            break;
        case Kind::Boolean:
            plain(cells.whole, [this](char c) -> qint64 {
                if (c != 't' && c != 'f')
                    throw NotPlain {};
                bool null = false;
                return flagOrNull(null) ? 1 : 0;
            });
            break;
        case Kind::DateTime:
            plain(cells.whole, [this](char c) { return dateValue(c); });
            break;
        case Kind::Text: {
            cells.textAt.reserve(expected);
            cells.textLength.reserve(expected);
            room(cells.chars, 0, StepsRoom);
            size_t at = 0; // the units written
            eachValue([&](char c) {
                const size_t from = at;
                if (c == 'n') {
                    literal("null");
                    cells.textAt.push_back(quint32(from));
                    cells.textLength.push_back(-1);
                    return;
                }
                if (c != '"')
                    throw NotPlain {};
                ++p;
                text(cells.chars, at);
                if (at > std::numeric_limits<quint32>::max())
                    throw NotPlain {};
                cells.textAt.push_back(quint32(from));
                cells.textLength.push_back(qint32(at - from));
            });
            cells.chars.resize(at);
            break;
        }
        case Kind::Other: // blobs: bytes 0 to 255, or a text's UTF-8
            cells.other.reserve(expected);
            eachValue([&](char c) {
                if (c == 'n') {
                    literal("null");
                    cells.other.emplace_back();
                } else if (c == '"') {
                    ++p;
                    const std::string_view s = string();
                    cells.other.emplace_back(QByteArray(s.data(), qsizetype(s.size())));
                } else if (c == '[') {
                    QByteArray bytes;
                    eachValue([&](char b) {
                        if (b != '-' && !isDigit(b))
                            throw NotPlain {};
                        const Number n = number();
                        if (n.kind != Number::Signed || n.whole < 0 || n.whole > 255)
                            throw NotPlain {};
                        bytes.append(char(n.whole));
                    });
                    cells.other.emplace_back(std::move(bytes));
                } else {
                    throw NotPlain {};
                }
            });
            break;
        }
    }

    // Each value of the array at p: `cell` reads one, given its first character.
    template <class Cell> void eachValue(Cell cell)
    {
        expect('[');
        if (peek() == ']') {
            ++p;
            return;
        }
        do
            cell(peek());
        while (more(']'));
    }

    // The table's object: "table" with the descriptors, a member of values for each column, and
    // any other members, which are checked and passed over.
    ResultTable tableObject()
    {
        expect('{');
        ResultTable table;
        std::vector<std::string_view> names;
        std::vector<ColumnCells> cells;
        std::vector<bool> taken;
        // Members before "table": their values are read once the columns are known.
        struct Early {
            std::string_view key;
            const char* value;
        };
        std::vector<Early> early;
        std::vector<std::string_view> others;
        bool haveTable = false;
        size_t next = 0; // the columns mostly follow their descriptors

        // A member of values, its name known: a column's values, or another member. A name
        // twice is not plain: the general reader would keep only one of them.
        const auto member = [&](std::string_view key) {
            size_t c = next < names.size() && names[next] == key ? next : names.size();
            for (size_t i = 0; c == names.size() && i < names.size(); ++i) {
                if (names[i] == key)
                    c = i;
            }
            if (c == names.size()) {
                if (std::find(others.begin(), others.end(), key) != others.end())
                    throw NotPlain {};
                others.push_back(key);
                skipValue(TableDepth);
                return;
            }
            if (taken[c])
                throw NotPlain {};
            taken[c] = true;
            next = c + 1;
            const size_t rows = c > 0 && taken[0] ? cells[0].size() : 0;
            values(cells[c], table.columns[c].type, rows);
        };

        do {
            const std::string_view name = key();
            expect(':');
            if (name != "table") {
                if (haveTable) {
                    member(name);
                } else {
                    early.push_back({ name, p });
                    skipValue(TableDepth);
                }
                continue;
            }
            if (haveTable)
                throw NotPlain {};
            haveTable = true;
            descriptors(table, names);
            cells.resize(names.size());
            taken.assign(names.size(), false);
            const char* after = p;
            for (const Early& e : early) {
                p = e.value;
                member(e.key);
            }
            p = after;
        } while (more('}'));
        if (!haveTable)
            throw NotPlain {};

        // Every column needs its own values, all of one length.
        size_t rows = 0;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (!taken[c] || (c > 0 && cells[c].size() != rows))
                throw NotPlain {};
            rows = cells[c].size();
        }
        table.rows = ResultRows::fromColumns(std::move(cells), rows);
        return table;
    }

    // The columns' descriptors, or this thread's kept ones when the bytes are the same.
    void descriptors(ResultTable& table, std::vector<std::string_view>& names)
    {
        skipSpace();
        const char* start = p;
        if (const size_t kept = tablescan::keptDescriptors::reuse(p, m_end, table.columns, names)) {
            p += kept;
            return;
        }
        expect('[');
        if (peek() == ']') {
            ++p;
            return;
        }
        do {
            std::string_view name;
            table.columns.push_back(descriptor(name));
            table.columns.back().name = QString::fromUtf8(name.data(), qsizetype(name.size()));
            names.push_back(name);
        } while (more(']'));
        tablescan::keptDescriptors::keep(start, p, table.columns, names);
    }
};

} // namespace

std::optional<ResultTable> readTableAnswer(std::string_view body)
{
    try {
        return PlainReader(body).answer();
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

} // namespace wire
