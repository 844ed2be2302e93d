/*
 * Reads a method's JSON answer from parser events, in one or two passes over the same text,
 * without building a tree of the whole. The first pass checks the text to its end and notes where
 * the last value of the last "result" stands, its shape and size and, for a table, its column
 * descriptors. readAnswerStreamed then refuses, returns what that pass already holds, or aims a
 * second AnswerWalk at the spot to collect column cells, stream bytes or one JSON tree. A stack of
 * Place values tells what an event means, and both passes count results and elements alike.
 */
#include "platform/StreamedAnswer.h"

#include "platform/JsonText.h"
#include "platform/ServerError.h"

#include <cmath>
#include <optional>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace wire {

using namespace platform;

namespace {

using AnswerJson = nlohmann::ordered_json;
using JsonTree = JsonTreeBuilder<AnswerJson>;

// The user reads what is wrong in Czech; the column, the value or the parser's words go to the log.
[[noreturn]] void refuseAnswer(const QString& shown, const QString& detail = {})
{
    throw ServerError::unreadableAnswer(shown, detail);
}

[[noreturn]] void refuseBlobByte(const QString& column)
{
    refuseAnswer(u"bajt binární hodnoty v tabulce je mimo 0 až 255"_s,
        u"column %1: a blob byte is not 0 to 255"_s.arg(column));
}

[[noreturn]] void refuseStreamByte()
{
    refuseAnswer(u"bajt proudu je mimo 0 až 255"_s);
}

// What a walk makes of the containers it is in.
enum class Place { Top, Result, Element, Table, Descriptor, Column, Blob, Bytes, Other };

// A column descriptor as the tree reader takes it: [name, type, ordinal, subType, scale, size,
// precision, childPosition, nullable, …].
struct DescriptorSeen {
    // False when the item in "table" was not an array; it is still recorded, so that tableFrom can
    // refuse the table.
    bool array = true;
    size_t size = 0;
    std::optional<std::string> name;
    std::optional<std::int64_t> type;
    int numbers[4] = {}; // subType, scale, size, precision
    std::optional<bool> nullable;
};

// One column's cells as they come, in the form ColumnCells keeps.
struct ColumnFill {
    ResultColumn column;
    ColumnCells cells;
    size_t rows = 0;
    int arrays = -1; // of its last member: 1 an array, 0 none; -1 never met

    // Drops the cells gathered from an earlier member of the same name, so the last one wins, as
    // it does in a tree. The kind survives because it comes from the descriptor, not from the
    // cells.
    void restart()
    {
        const ColumnCells::Kind kind = cells.kind;
        cells = ColumnCells();
        cells.kind = kind;
        rows = 0;
        arrays = 1;
    }
    void markNull(bool isNull)
    {
        if (isNull && cells.null.empty())
            cells.null.assign(rows, 0);
        if (!cells.null.empty())
            cells.null.push_back(isNull ? 1 : 0);
    }
    void nullCell()
    {
        // A null still takes a place in its column's storage, so cell n stays at index n. Null
        // text is told from empty text by length -1 against 0.
        switch (cells.kind) {
        case ColumnCells::Kind::Text:
            cells.textAt.push_back(quint32(cells.chars.size()));
            cells.textLength.push_back(-1);
            break;
        case ColumnCells::Kind::Other:
            cells.other.emplace_back();
            break;
        case ColumnCells::Kind::Real:
            markNull(true);
            cells.real.push_back(0);
            break;
        default:
            markNull(true);
            cells.whole.push_back(0);
            break;
        }
        ++rows;
    }
    void whole(std::int64_t v)
    {
        markNull(false);
        cells.whole.push_back(v);
        ++rows;
    }
    void real(double v)
    {
        markNull(false);
        cells.real.push_back(v);
        ++rows;
    }
    void text(const std::string& s)
    {
        // Offsets and lengths count UTF-16 units in the shared chars buffer. The cells "ab", null,
        // "c" give textAt 0, 2, 2, textLength 2, -1, 1 and chars abc.
        const QString t = QString::fromStdString(s);
        cells.textAt.push_back(quint32(cells.chars.size()));
        cells.textLength.push_back(qint32(t.size()));
        cells.chars.insert(cells.chars.end(), t.utf16(), t.utf16() + t.size());
        ++rows;
    }
    void other(QVariant v)
    {
        cells.other.push_back(std::move(v));
        ++rows;
    }
    [[noreturn]] void unexpected(const QString& value) const
    {
        refuseAnswer(u"hodnota v tabulce neodpovídá typu sloupce"_s,
            u"column %1: unexpected value %2"_s.arg(column.name, value));
    }

    // A scalar cell, read as the tree reader reads it.
    void take(const AnswerJson& v)
    {
        if (v.is_null())
            return nullCell();
        const FieldType t = column.type;
        // A branch returns once the value fits; a value that doesn't fit drops out of the chain to
        // unexpected(). For an integer column 3.0 is taken as 3 and 3.5 is refused, and the 9.2e18
        // bound keeps the cast from double inside 64 signed bits.
        if (isIntegerType(t)) {
            if (v.is_number_integer())
                return whole(v.get<std::int64_t>());
            // A whole number written as a double; beyond 64 bits it is no id.
            if (v.is_number_float() && v.get<double>() == std::floor(v.get<double>())
                && std::fabs(v.get<double>()) < 9.2e18)
                return whole(qlonglong(v.get<double>()));
        } else if (isFloatingType(t)) {
            if (v.is_number())
                return real(v.get<double>());
        } else if (t == FieldType::Boolean) {
            if (v.is_boolean())
                return whole(v.get<bool>() ? 1 : 0);
        } else if (isDateType(t)) {
            // Stored as its msecs() number among the whole values; a string that fromWireText
            // can't read falls through to the refusal.
            if (v.is_string()) {
                if (const auto dt
                    = DateTime::fromWireText(QString::fromStdString(v.get_ref<const std::string&>())))
                    return whole(dt->msecs());
            }
        } else if (isBlobType(t)) {
            // A blob sent as a string is kept as that string's UTF-8 bytes, without decoding. The
            // array form goes through Place::Blob in AnswerWalk.
            if (v.is_string())
                return other(QVariant(QString::fromStdString(v.get_ref<const std::string&>()).toUtf8()));
        } else if (t == FieldType::JsonValue) {
            // The cell holds JSON text, so a string keeps its quotes. Objects and arrays in such a
            // column are built as trees by AnswerWalk and stored as text the same way.
            return other(QVariant(QString::fromStdString(v.dump())));
        } else if (v.is_string()) {
            return text(v.get_ref<const std::string&>());
        }
        unexpected(loggedJson(v));
    }
};

bool isByte(const AnswerJson& b)
{
    return b.is_number_integer() && b.get<std::int64_t>() >= 0 && b.get<std::int64_t>() <= 255;
}

// Walks an answer's events. The first walk finds the last value of the last "result" member (as
// the tree keeps the last of equal names) and what it is; the second, aimed at it, takes it.
class AnswerWalk {
public:
    using number_integer_t = AnswerJson::number_integer_t;
    using number_unsigned_t = AnswerJson::number_unsigned_t;
    using number_float_t = AnswerJson::number_float_t;
    using string_t = AnswerJson::string_t;
    using binary_t = AnswerJson::binary_t;

    explicit AnswerWalk(ResultKind kind)
        : m_kind(kind)
    {
    }

    // The second walk: at the value found by the first, into `columns` for a table.
    void aim(const AnswerWalk& found, std::vector<ColumnFill>* columns)
    {
        // Needs a finished first walk that met at least one element, since m_elements - 1 would
        // wrap at zero. If the last "result" is the second one and holds 3 values, the target is
        // result 2, element index 2. The columns are borrowed and must not be moved or resized
        // during the walk.
        m_aimed = true;
        m_targetResult = found.m_results;
        m_targetElement = found.m_elements - 1;
        m_columns = columns;
        if (columns) {
            // Several columns may share a name; one member of the answer then fills them all.
            for (size_t c = 0; c < columns->size(); ++c)
                m_columnsByName[(*columns)[c].column.name.toStdString()].push_back(c);
        }
        // The count includes the array itself, so it covers all its bytes. The cap of 2^30 limits
        // the reservation, not the stream: m_bytes can still grow past it.
        if (m_kind == ResultKind::Stream)
            m_bytes.reserve(qsizetype(std::min<size_t>(found.m_elementValues, size_t(1) << 30)));
    }

    // What the first walk found.
    bool topIsObject = false;
    bool resultIsArray() const { return m_results > 0 && m_resultIsArray; }
    size_t elements() const { return m_elements; }
    enum class Shape { Scalar, Object, Array } elementShape = Shape::Scalar;
    AnswerJson elementScalar;
    size_t elementValues() const { return m_elementValues; }
    bool tableIsArray = false;
    std::vector<DescriptorSeen> descriptors;

    // What the second walk took.
    AnswerJson taken;
    QByteArray& bytes() { return m_bytes; }

    // Events inside a tree being built (a JSON value taken, a JSON cell) go to its builder.
    bool null() { return m_tree ? m_tree->null() : scalar(AnswerJson(nullptr)); }
    bool boolean(bool v) { return m_tree ? m_tree->boolean(v) : scalar(AnswerJson(v)); }
    bool number_integer(number_integer_t v)
    {
        return m_tree ? m_tree->number_integer(v) : scalar(AnswerJson(v));
    }
    bool number_unsigned(number_unsigned_t v)
    {
        return m_tree ? m_tree->number_unsigned(v) : scalar(AnswerJson(v));
    }
    bool number_float(number_float_t v, const string_t& s)
    {
        return m_tree ? m_tree->number_float(v, s) : scalar(AnswerJson(v));
    }
    bool string(string_t& v) { return m_tree ? m_tree->string(v) : scalar(AnswerJson(std::move(v))); }
    bool binary(binary_t&) { return false; } // JSON text has none
    bool start_object(std::size_t n) { return open(false, n); }
    bool start_array(std::size_t n) { return open(true, n); }
    bool end_object() { return close(false); }
    bool end_array() { return close(true); }
    bool key(string_t& k)
    {
        if (m_tree)
            return m_tree->key(k);
        countInElement();
        // Holds the latest key at any depth outside a tree. That is enough because place() reads
        // it as the value starts, before a nested key can replace it.
        m_key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const AnswerJson::exception& e)
    {
        parseFailure = QString::fromUtf8(e.what());
        return false;
    }
    QString parseFailure; // the parser's words, for the log

private:
    void countInElement()
    {
        // Counts keys and values alike once the walk is inside the "result" array. The element
        // {"a":[1,2]} counts 5: the object, the key, the array and two numbers. The total sizes
        // the stream buffer and is held against MostAnswerValues.
        if (!m_aimed && m_places.size() >= 2 && m_places[1] == Place::Result)
            ++m_elementValues;
    }

    // Where a value that starts now stands; for a container, the place it makes.
    Place place(bool container, bool array)
    {
        countInElement();
        if (m_places.empty()) {
            topIsObject = container && !array;
            return topIsObject ? Place::Top : Place::Other;
        }
        switch (m_places.back()) {
        case Place::Top:
            // Only the top object's own members reach this test, so a "result" nested deeper is
            // not counted.
            if (m_key != "result")
                return Place::Other;
            ++m_results;
            m_resultIsArray = container && array;
            // Restarting the count here makes a later "result" replace an earlier one, even when
            // the later one is empty.
            m_elements = 0;
            return m_resultIsArray ? Place::Result : Place::Other;
        case Place::Result:
            ++m_elements;
            return elementPlace(container, array);
        case Place::Element:
            return memberPlace(container, array);
        case Place::Table:
            if (!m_aimed) {
                descriptors.emplace_back();
                descriptors.back().array = container && array;
            }
            return container && array ? Place::Descriptor : Place::Other;
        case Place::Descriptor:
            if (!m_aimed)
                ++descriptors.back().size;
            return Place::Other;
        default:
            return Place::Other;
        }
    }

    Place elementPlace(bool container, bool array)
    {
        // The first walk can't know which element is the last, so each one overwrites what the one
        // before left. place() has already counted this element's value, and setting 1 restarts
        // the count with it.
        if (!m_aimed) {
            elementShape = !container ? Shape::Scalar : array ? Shape::Array : Shape::Object;
            elementScalar = nullptr;
            m_elementValues = 1;
            tableIsArray = false;
            descriptors.clear();
            return container && !array ? Place::Element : Place::Other;
        }
        // m_elements already includes this element, hence the - 1. Elements outside the target
        // become Other, so their contents are parsed but dropped.
        m_inTarget = m_results == m_targetResult && m_elements - 1 == m_targetElement;
        if (!m_inTarget || !container)
            return Place::Other;
        if (m_kind == ResultKind::Stream)
            return Place::Bytes;
        return m_kind == ResultKind::Table && !array ? Place::Element : Place::Other;
    }

    Place memberPlace(bool container, bool array)
    {
        if (!m_aimed) {
            if (m_key != "table")
                return Place::Other;
            tableIsArray = container && array;
            descriptors.clear();
            return tableIsArray ? Place::Table : Place::Other;
        }
        const auto found = m_columnsByName.find(m_key);
        if (found == m_columnsByName.end())
            return Place::Other;
        // A repeated member starts its columns over. If its value isn't an array, arrays becomes 0
        // and tableFrom refuses the column, even if an earlier member had cells.
        for (const size_t c : found->second) {
            (*m_columns)[c].restart();
            (*m_columns)[c].arrays = container && array ? 1 : 0;
        }
        if (!container || !array)
            return Place::Other;
        // Points into m_columnsByName, which isn't changed after aim(), so it stays valid for the
        // whole walk.
        m_column = &found->second;
        return Place::Column;
    }

    bool scalar(AnswerJson&& v)
    {
        // The parent and the descriptor index are read before place(), which raises the
        // descriptor's size. The first item thus gets index 0, although size is 1 afterwards.
        const Place parent = m_places.empty() ? Place::Other : m_places.back();
        const size_t index = parent == Place::Descriptor && !m_aimed ? descriptors.back().size : 0;
        place(false, false);
        switch (parent) {
        case Place::Result:
            if (!m_aimed)
                elementScalar = std::move(v);
            else if (m_inTarget)
                taken = std::move(v);
            break;
        case Place::Descriptor:
            if (!m_aimed)
                describe(descriptors.back(), index, v);
            break;
        case Place::Column:
            for (const size_t c : *m_column)
                (*m_columns)[c].take(v);
            break;
        case Place::Blob:
            if (!isByte(v))
                refuseBlobByte(blobColumn().column.name);
            m_blob.append(char(v.get<std::int64_t>()));
            break;
        case Place::Bytes:
            if (!isByte(v))
                refuseStreamByte();
            m_bytes.append(char(v.get<std::int64_t>()));
            break;
        default:
            break;
        }
        return true;
    }

    static void describe(DescriptorSeen& d, size_t index, const AnswerJson& v)
    {
        // Positions 2 and 7 are ignored. Position 3 goes to numbers[0] and position 6 to
        // numbers[3]; a value of an unexpected JSON kind leaves the default in place.
        if (index == 0 && v.is_string())
            d.name = v.get<std::string>();
        else if (index == 1 && v.is_number_integer())
            d.type = v.get<std::int64_t>();
        else if (index >= 3 && index <= 6 && v.is_number_integer())
            d.numbers[index - 3] = v.get<int>();
        else if (index == 8 && v.is_boolean())
            d.nullable = v.get<bool>();
    }

    ColumnFill& blobColumn() { return (*m_columns)[m_column->front()]; }

    bool open(bool array, std::size_t n)
    {
        if (m_tree) {
            // Containers of a tree, its root included, are not pushed on m_places; m_treeDepth
            // alone tells when the tree ends.
            ++m_treeDepth;
            return startIn(*m_tree, array, n);
        }
        const Place parent = m_places.empty() ? Place::Other : m_places.back();
        Place made = place(true, array);
        // A container as a cell is accepted in two cases: an array in a blob column, gathered as
        // bytes, and an object or array in a JSON column, built as a tree. Elsewhere in a column
        // it is refused, and so is a container among the bytes of a blob or stream.
        if (parent == Place::Column) {
            const ColumnFill& first = (*m_columns)[m_column->front()];
            if (isBlobType(first.column.type) && array) {
                m_blob.clear();
                made = Place::Blob;
            } else if (first.column.type == FieldType::JsonValue) {
                return startIn(startTree(), array, n);
            } else {
                first.unexpected(array ? u"[…]"_s : u"{…}"_s);
            }
        } else if (parent == Place::Blob) {
            refuseBlobByte(blobColumn().column.name);
        } else if (parent == Place::Bytes) {
            refuseStreamByte();
        } else if (parent == Place::Result && m_aimed && m_inTarget
            && (m_kind == ResultKind::Json || m_kind == ResultKind::Object)) {
            m_treeIsAnswer = true;
            return startIn(startTree(), array, n);
        }
        m_places.push_back(made);
        return true;
    }

    JsonTree& startTree()
    {
        m_treeValue = AnswerJson();
        // The root counts as depth 1. A cell {"a":[1]} goes 1, 2, then 1 and 0 on the way out, and
        // at 0 close() hands the value over.
        m_treeDepth = 1;
        return m_tree.emplace(m_treeValue);
    }
    static bool startIn(JsonTree& tree, bool array, std::size_t n)
    {
        return array ? tree.start_array(n) : tree.start_object(n);
    }

    bool close(bool array)
    {
        if (m_tree) {
            if (array)
                m_tree->end_array();
            else
                m_tree->end_object();
            if (--m_treeDepth > 0)
                return true;
            // The builder works on m_treeValue, so it is dropped before the value is moved out or
            // dumped. The finished tree is either the whole answer or a JSON cell, which goes into
            // each column of that name.
            m_tree.reset();
            if (m_treeIsAnswer) {
                m_treeIsAnswer = false;
                taken = std::move(m_treeValue);
            } else {
                const QVariant cell(QString::fromStdString(m_treeValue.dump()));
                for (const size_t c : *m_column)
                    (*m_columns)[c].other(cell);
            }
            m_treeValue = AnswerJson();
            return true;
        }
        const Place closed = m_places.back();
        m_places.pop_back();
        // A blob becomes a cell only at its closing bracket. An empty array adds a cell too, which
        // keeps the row count right.
        if (closed == Place::Blob) {
            for (const size_t c : *m_column)
                (*m_columns)[c].other(QVariant(m_blob));
        }
        return true;
    }

    const ResultKind m_kind;
    bool m_aimed = false;
    std::vector<Place> m_places;
    std::string m_key;
    size_t m_results = 0; // "result" members met
    bool m_resultIsArray = false; // the last one's
    size_t m_elements = 0; // values in the last one
    size_t m_elementValues = 0; // values in its last value

    size_t m_targetResult = 0;
    size_t m_targetElement = 0;
    bool m_inTarget = false;
    std::vector<ColumnFill>* m_columns = nullptr;
    std::unordered_map<std::string, std::vector<size_t>> m_columnsByName;
    const std::vector<size_t>* m_column = nullptr; // the columns of the member being read
    QByteArray m_blob;
    QByteArray m_bytes;
    std::optional<JsonTree> m_tree;
    AnswerJson m_treeValue;
    int m_treeDepth = 0;
    bool m_treeIsAnswer = false;
};

// One walk over the whole answer, to its last byte.
void walk(std::string_view body, AnswerWalk& events)
{
    if (!saxParseWhole<AnswerJson>(body, &events))
        refuseAnswer(u"není to JSON"_s,
            events.parseFailure.isEmpty() ? u"the text holds a NUL byte"_s : events.parseFailure);
}

ResultTable tableFrom(std::string_view body, const AnswerWalk& found)
{
    if (found.elementShape != AnswerWalk::Shape::Object || !found.tableIsArray)
        refuseAnswer(u"v tabulce chybí popis sloupců"_s, u"a table has no \"table\" member"_s);
    std::vector<ColumnFill> columns;
    columns.reserve(found.descriptors.size());
    for (const DescriptorSeen& d : found.descriptors) {
        // Six items are enough: name, type, ordinal, subType, scale and size. Precision then stays
        // 0 and nullable defaults to true.
        if (!d.array || d.size < 6 || !d.name || !d.type)
            refuseAnswer(u"popis sloupce tabulky má chybný tvar"_s,
                u"column descriptor %1 is malformed"_s.arg(columns.size() + 1));
        ColumnFill fill;
        ResultColumn& col = fill.column;
        col.name = QString::fromStdString(*d.name);
        col.type = FieldType(int(*d.type));
        col.subType = FieldSubType(d.numbers[0]);
        col.scale = d.numbers[1];
        col.size = d.numbers[2];
        col.precision = d.numbers[3];
        col.nullable = d.nullable.value_or(true);
        fill.cells.kind = ColumnCells::kindFor(col.type);
        columns.push_back(std::move(fill));
    }
    AnswerWalk take(ResultKind::Table);
    // All columns must be in the vector before this call, as the walk keeps a pointer to it and
    // finds them by position.
    take.aim(found, &columns);
    walk(body, take);
    ResultTable table;
    std::vector<ColumnCells> cells;
    cells.reserve(columns.size());
    size_t rows = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        const ColumnFill& fill = columns[c];
        // -1 means that no member had the column's name, 0 that the last one wasn't an array.
        if (fill.arrays != 1)
            refuseAnswer(
                u"sloupec tabulky nemá hodnoty"_s, u"column %1 has no values"_s.arg(fill.column.name));
        // The first column sets the row count the others must match. A table with an empty
        // descriptor list passes and comes out with no columns and 0 rows.
        if (c == 0)
            rows = fill.rows;
        else if (fill.rows != rows)
            refuseAnswer(u"sloupce tabulky nemají stejný počet řádků"_s,
                u"column %1 has %2 rows, the first %3"_s.arg(fill.column.name).arg(fill.rows).arg(rows));
    }
    for (ColumnFill& fill : columns) {
        table.columns.push_back(fill.column);
        cells.push_back(std::move(fill.cells));
    }
    table.rows = ResultRows::fromColumns(std::move(cells), rows);
    return table;
}

} // namespace

MethodValue readAnswerStreamed(std::string_view body, ResultKind kind)
{
    AnswerWalk found(kind);
    // Runs to the end of the text even when no value is expected, so a broken tail is refused
    // before anything is returned.
    walk(body, found);
    if (!found.topIsObject || !found.resultIsArray())
        refuseAnswer(u"chybí \"result\""_s);
    // Placed before the test for elements, so a method without a value accepts an empty "result"
    // array.
    if (kind == ResultKind::None)
        return NoValue {};
    if (found.elements() == 0)
        refuseAnswer(u"výsledek je prázdný"_s);
    switch (kind) {
    case ResultKind::Table:
        return tableFrom(body, found);
    case ResultKind::Stream: {
        if (found.elementShape != AnswerWalk::Shape::Array)
            refuseAnswer(u"proud není pole bajtů"_s);
        // The second walk needs a fresh object, since aim() doesn't reset the counters of a walk
        // already made.
        AnswerWalk take(kind);
        take.aim(found, nullptr);
        walk(body, take);
        return std::move(take.bytes());
    }
    case ResultKind::Json:
    case ResultKind::Object: {
        if (found.elementShape == AnswerWalk::Shape::Scalar)
            return found.elementScalar;
        // The limit covers keys as well as values and is tested before the tree is built, so an
        // oversized value is refused without spending that memory.
        if (found.elementValues() > MostAnswerValues)
            refuseAnswer(u"hodnota JSON má víc než %1 prvků"_s.arg(MostAnswerValues));
        AnswerWalk take(kind);
        take.aim(found, nullptr);
        walk(body, take);
        return std::move(take.taken);
    }
    default:
        // A number, a text, a flag or a date: the value itself, or an empty container that the
        // caller refuses as it would the whole one.
        if (found.elementShape == AnswerWalk::Shape::Scalar)
            return found.elementScalar;
        return found.elementShape == AnswerWalk::Shape::Array ? AnswerJson::array() : AnswerJson::object();
    }
}

} // namespace wire
