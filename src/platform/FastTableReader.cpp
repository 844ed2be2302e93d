#include "platform/FastTableReader.h"

#include "platform/JsonDepth.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <simdjson.h>
#include <string>
#include <vector>

namespace wire {

using namespace platform;

namespace {

namespace dom = simdjson::dom;

// Thrown inside the reader when the text leaves the plain form; never leaves this file.
struct NotPlain { };

template <class T> T take(simdjson::simdjson_result<T> result)
{
    T value;
    if (std::move(result).get(value))
        throw NotPlain {};
    return value;
}

// A parser per thread keeps its buffers between pages; a larger answer gets a parser of its own,
// so that a thread does not keep the buffers of the largest answer it ever read.
constexpr size_t KeptParserBytes = 256 * 1024;

dom::parser& keptParser()
{
    thread_local dom::parser parser = [] {
        dom::parser p(KeptParserBytes);
        // simdjson counts depth as the depth check does: nothing deeper is read.
        if (p.allocate(64 * 1024, MaxJsonDepth))
            throw NotPlain {};
        return p;
    }();
    return parser;
}

// Columns whose names a thread keeps from one page to the next.
constexpr size_t KnownNames = 256;

ColumnCells::Kind kindOf(FieldType t)
{
    if (isIntegerType(t))
        return ColumnCells::Kind::Whole;
    if (isFloatingType(t))
        return ColumnCells::Kind::Real;
    if (t == FieldType::Boolean)
        return ColumnCells::Kind::Boolean;
    if (isDateType(t))
        return ColumnCells::Kind::DateTime;
    if (isBlobType(t))
        return ColumnCells::Kind::Other;
    if (t == FieldType::JsonValue)
        throw NotPlain {}; // kept as JSON text, which only the general reader writes
    return ColumnCells::Kind::Text;
}

// One descriptor: [name, type, ordinal, subType, scale, size, precision, childPosition, nullable, ...];
// only scalars, whole numbers within int.
ResultColumn readDescriptor(dom::element d, std::string_view& name)
{
    const dom::array entries = take(d.get_array());
    if (entries.size() < 6)
        throw NotPlain {};
    ResultColumn col;
    int index = 0;
    for (const dom::element e : entries) {
        switch (e.type()) {
        case dom::element_type::STRING:
            if (index == 0) {
                name = take(e.get_string());
            } else if (index == 1) {
                throw NotPlain {};
            }
            break;
        case dom::element_type::INT64: {
            const std::int64_t v = take(e.get_int64());
            if (index == 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                throw NotPlain {};
            const int i = int(v);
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
            break;
        }
        case dom::element_type::BOOL:
        case dom::element_type::NULL_VALUE:
            if (index <= 1)
                throw NotPlain {};
            if (index == 8 && e.type() == dom::element_type::BOOL)
                col.nullable = take(e.get_bool());
            break;
        default:
            throw NotPlain {};
        }
        ++index;
    }
    return col;
}

// The values of one column, read as the general reader reads them; anything it would read
// otherwise or refuse is not plain. One loop a kind: a page is read a column at a time.
ColumnCells readColumn(FieldType type, dom::array values, size_t rows)
{
    using Kind = ColumnCells::Kind;
    using T = dom::element_type;
    ColumnCells cells;
    cells.kind = kindOf(type);
    // Numbers, flags and dates: a value and a null mark each.
    const auto plain = [&](auto& into, auto read) {
        cells.null.reserve(rows);
        into.reserve(rows);
        for (const dom::element v : values) {
            const T t = v.type();
            const bool null = t == T::NULL_VALUE;
            into.push_back(null ? 0 : read(v, t));
            cells.null.push_back(null);
        }
    };
    switch (cells.kind) {
    case Kind::Whole:
        plain(cells.whole, [](dom::element v, T t) -> qint64 {
            if (t == T::INT64)
                return v.get_int64().value_unsafe();
            if (t != T::DOUBLE)
                throw NotPlain {};
            // A whole number written as a double; beyond 64 bits it is no id.
            const double d = v.get_double().value_unsafe();
            if (d != std::floor(d) || !(std::fabs(d) < 9.2e18))
                throw NotPlain {};
            return qint64(d);
        });
        break;
    case Kind::Boolean:
        plain(cells.whole, [](dom::element v, T t) -> qint64 {
            if (t != T::BOOL)
                throw NotPlain {};
            return v.get_bool().value_unsafe() ? 1 : 0;
        });
        break;
    case Kind::DateTime:
        plain(cells.whole, [](dom::element v, T t) -> qint64 {
            if (t != T::STRING)
                throw NotPlain {};
            const auto dt = DateTime::fromWireText(v.get_string().value_unsafe());
            if (!dt)
                throw NotPlain {};
            return dt->msecs();
        });
        break;
    case Kind::Real:
        plain(cells.real, [](dom::element v, T t) -> double {
            if (t == T::DOUBLE)
                return v.get_double().value_unsafe();
            if (t == T::INT64)
                return double(v.get_int64().value_unsafe());
            if (t == T::UINT64)
                return double(v.get_uint64().value_unsafe());
            throw NotPlain {};
        });
        break;
    case Kind::Text: {
        size_t bytes = 0;
        for (const dom::element v : values) {
            if (v.is_string())
                bytes += v.get_string_length().value_unsafe();
        }
        cells.chars.resize(bytes);
        cells.textAt.reserve(rows);
        cells.textLength.reserve(rows);
        size_t at = 0;
        for (const dom::element v : values) {
            const T t = v.type();
            qsizetype units = -1;
            if (t == T::STRING) {
                units = decodeUtf8(v.get_string().value_unsafe(), cells.chars.data() + at);
                if (units < 0)
                    throw NotPlain {};
            } else if (t != T::NULL_VALUE) {
                throw NotPlain {};
            }
            cells.textAt.push_back(quint32(at));
            cells.textLength.push_back(qint32(units));
            at += size_t(std::max<qsizetype>(units, 0));
        }
        cells.chars.resize(at);
        if (at > std::numeric_limits<quint32>::max())
            throw NotPlain {};
        break;
    }
    case Kind::Other: // blobs: bytes 0 to 255, or a text's UTF-8
        cells.other.reserve(rows);
        for (const dom::element v : values) {
            const T t = v.type();
            if (t == T::NULL_VALUE) {
                cells.other.emplace_back();
            } else if (t == T::STRING) {
                const std::string_view s = v.get_string().value_unsafe();
                cells.other.emplace_back(QByteArray(s.data(), qsizetype(s.size())));
            } else if (t == T::ARRAY) {
                QByteArray bytes;
                const dom::array list = v.get_array().value_unsafe();
                for (const dom::element b : list) {
                    std::int64_t byte = 0;
                    if (b.get_int64().get(byte) || byte < 0 || byte > 255)
                        throw NotPlain {};
                    bytes.append(char(byte));
                }
                cells.other.emplace_back(std::move(bytes));
            } else {
                throw NotPlain {};
            }
        }
        break;
    }
    return cells;
}

ResultTable readDomTable(dom::object json)
{
    struct Member {
        std::string_view key;
        dom::element value;
        bool taken = false;
    };
    std::vector<Member> members;
    members.reserve(json.size());
    dom::element descriptors;
    bool haveDescriptors = false;
    for (const dom::key_value_pair m : json) {
        if (m.key == "table") {
            if (haveDescriptors)
                throw NotPlain {};
            haveDescriptors = true;
            descriptors = m.value;
        } else {
            members.push_back({ m.key, m.value });
        }
    }
    if (!haveDescriptors)
        throw NotPlain {};

    ResultTable table;
    const dom::array list = take(descriptors.get_array());
    table.columns.reserve(list.size());
    std::vector<std::string_view> names;
    names.reserve(list.size());
    // The pages of one list name the same columns page after page: their names are made once a
    // thread and shared, not made again for every page.
    struct KnownName {
        std::string utf8;
        QString name;
    };
    thread_local std::vector<KnownName> known;
    for (const dom::element d : list) {
        std::string_view name;
        table.columns.push_back(readDescriptor(d, name));
        const size_t c = names.size();
        if (c < known.size() && known[c].utf8 == name) {
            table.columns.back().name = known[c].name;
        } else {
            table.columns.back().name = QString::fromUtf8(name.data(), qsizetype(name.size()));
            if (c < KnownNames) {
                known.resize(std::max(known.size(), c + 1));
                known[c] = { std::string(name), table.columns.back().name };
            }
        }
        names.push_back(name);
    }

    // A member twice is not plain: the general reader would keep only one of them.
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const Member& m : members)
        keys.push_back(m.key);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        throw NotPlain {};

    std::vector<ColumnCells> cells;
    cells.reserve(names.size());
    size_t rows = 0;
    size_t next = 0; // the columns mostly follow their descriptors
    for (size_t c = 0; c < names.size(); ++c) {
        size_t m = next < members.size() && members[next].key == names[c] ? next : members.size();
        for (size_t i = 0; m == members.size() && i < members.size(); ++i) {
            if (members[i].key == names[c])
                m = i;
        }
        // Every column needs its own values: a column missing, or two of one name, is not plain.
        if (m == members.size() || members[m].taken)
            throw NotPlain {};
        members[m].taken = true;
        next = m + 1;
        const dom::array values = take(members[m].value.get_array());
        const size_t count = values.size();
        if (c == 0)
            rows = count;
        else if (count != rows)
            throw NotPlain {};
        cells.push_back(readColumn(table.columns[c].type, values, rows));
    }
    table.rows = ResultRows::fromColumns(std::move(cells), rows);
    return table;
}

// `padded` holds the answer and simdjson's padding after it.
ResultTable readAnswer(dom::parser& parser, const char* padded, size_t size)
{
    const dom::element doc = take(parser.parse(padded, size, false));
    const dom::object top = take(doc.get_object());
    auto member = top.begin();
    if (top.size() != 1 || member.key() != "result")
        throw NotPlain {};
    const dom::array result = take(member.value().get_array());
    if (result.size() != 1)
        throw NotPlain {};
    return readDomTable(take((*result.begin()).get_object()));
}

} // namespace

std::optional<ResultTable> readTableAnswer(std::string_view body, size_t readable)
{
    try {
        if (body.size() <= KeptParserBytes && readable >= body.size() + simdjson::SIMDJSON_PADDING)
            return readAnswer(keptParser(), body.data(), body.size());
        if (body.size() <= KeptParserBytes) {
            thread_local std::vector<char> padded(KeptParserBytes + simdjson::SIMDJSON_PADDING);
            std::copy(body.begin(), body.end(), padded.begin());
            std::fill_n(padded.begin() + qsizetype(body.size()), simdjson::SIMDJSON_PADDING, '\0');
            return readAnswer(keptParser(), padded.data(), body.size());
        }
        dom::parser parser;
        if (parser.allocate(body.size(), MaxJsonDepth))
            return std::nullopt;
        // A large answer is copied only when it has no room for the look-ahead.
        if (readable >= body.size() + simdjson::SIMDJSON_PADDING)
            return readAnswer(parser, body.data(), body.size());
        const simdjson::padded_string padded(body);
        return readAnswer(parser, padded.data(), padded.size());
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

} // namespace wire
