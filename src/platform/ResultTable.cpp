/*
 * Converts tables between the wire's column-major JSON and typed cells in memory. fromWire checks
 * the descriptors and the column lengths before it reads a cell, and toWire writes the same layout
 * back; both choose a cell's form by its column type. ResultRows holds its rows either directly or
 * as ColumnCells, from which rows() makes them on first demand. Reading through a const object
 * keeps the columns, while non-const access goes through changeable(), which makes the rows and
 * then drops the columns.
 */
#include "platform/ResultTable.h"

#include "platform/JsonDepth.h"
#include "platform/JsonText.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

template <class Json> QString text(const Json& j)
{
    return QString::fromStdString(j.template get<std::string>());
}

[[noreturn]] void fail(const QString& what)
{
    throw ResultTableError(what.toStdString());
}

// JSON null becomes an invalid QVariant whatever the type, even in a column not marked nullable. A
// value that does not suit its type returns from no branch and reaches the fail at the end.
template <class Json> QVariant readCell(const ResultColumn& col, const Json& v)
{
    if (v.is_null())
        return {};
    const FieldType t = col.type;
    // 3.0 is read as 3, while 3.5 falls through to the fail. The bound 9.2e18 lies just under
    // 2^63, beyond which the cast to qlonglong would be undefined.
    if (isIntegerType(t)) {
        if (v.is_number_integer())
            return QVariant(qlonglong(v.template get<std::int64_t>()));
        // A whole number written as a double; beyond 64 bits it is no id.
        if (v.is_number_float() && v.template get<double>() == std::floor(v.template get<double>())
            && std::fabs(v.template get<double>()) < 9.2e18)
            return QVariant(qlonglong(v.template get<double>()));
    } else if (isFloatingType(t)) {
        // is_number also takes integers, so a 5 in a floating column is read as 5.0.
        if (v.is_number())
            return QVariant(v.template get<double>());
    } else if (t == FieldType::Boolean) {
        if (v.is_boolean())
            return QVariant(v.template get<bool>());
    } else if (isDateType(t)) {
        if (v.is_string()) {
            if (const auto dt = DateTime::fromWireText(text(v)))
                return QVariant::fromValue(*dt);
        }
    } else if (isBlobType(t)) {
        if (v.is_array()) {
            QByteArray bytes;
            bytes.reserve(qsizetype(v.size()));
            for (const auto& b : v) {
                // Read as 64 bits: narrowed to int first, 4294967297 would pass as 1.
                if (!b.is_number_integer() || b.template get<std::int64_t>() < 0
                    || b.template get<std::int64_t>() > 255)
                    fail(u"column %1: a blob byte is not 0 to 255"_s.arg(col.name));
                bytes.append(char(b.template get<std::int64_t>()));
            }
            return QVariant(bytes);
        }
        // A blob may also come as a string and is then kept as its UTF-8 bytes; writeCell sends it
        // back as an array.
        if (v.is_string())
            return QVariant(text(v).toUtf8());
    } else if (t == FieldType::JsonValue) {
        // The value is written out anew, so spacing may differ from the answer's. Keys keep their
        // order when read from ordered_json and are sorted when read from json.
        return QVariant(QString::fromStdString(v.dump()));
    } else if (v.is_string()) {
        return QVariant(text(v));
    }
    fail(u"column %1: unexpected value %2"_s.arg(col.name, QString::fromStdString(v.dump())));
}

nlohmann::json writeCell(const ResultColumn& col, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return nullptr;
    const FieldType t = col.type;
    if (isIntegerType(t))
        return std::int64_t(v.toLongLong());
    if (isFloatingType(t))
        return v.toDouble();
    if (t == FieldType::Boolean)
        return v.toBool();
    if (isDateType(t))
        return v.value<DateTime>().toWireText().toStdString();
    if (isBlobType(t)) {
        nlohmann::json bytes = nlohmann::json::array();
        // Where char is signed, byte 0xFF would go out as -1 without this cast, and readCell
        // refuses negative bytes.
        for (char c : v.toByteArray())
            bytes.push_back(int(static_cast<unsigned char>(c)));
        return bytes;
    }
    if (t == FieldType::JsonValue) {
        const std::string text = v.toString().toStdString();
        // Text that is nested too deep or does not parse goes out as null, so one bad cell does
        // not fail the whole table.
        if (!wire::jsonDepthWithin(text))
            return nullptr;
        const auto parsed = wire::parseWhole<nlohmann::json>(text);
        return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
    }
    return v.toString().toStdString();
}

} // namespace

// The kind settles which vector of ColumnCells is filled. A type code outside the known families
// counts as text, as it does in readCell.
ColumnCells::Kind ColumnCells::kindFor(FieldType t)
{
    if (isIntegerType(t))
        return Kind::Whole;
    if (isFloatingType(t))
        return Kind::Real;
    if (t == FieldType::Boolean)
        return Kind::Boolean;
    if (isDateType(t))
        return Kind::DateTime;
    if (isBlobType(t) || t == FieldType::JsonValue)
        return Kind::Other;
    return Kind::Text;
}

size_t ColumnCells::size() const
{
    switch (kind) {
    case Kind::Text:
        // chars counts characters, not cells, so the row count of a text column comes from its
        // lengths.
        return textLength.size();
    case Kind::Other:
        return other.size();
    case Kind::Real:
        return real.size();
    default:
        return whole.size();
    }
}

// Null is marked in three ways: length -1 for texts, an invalid QVariant for Other, and a flag for
// the rest. The flags are either absent altogether or one for each row.
bool ColumnCells::isNull(size_t row) const
{
    switch (kind) {
    case Kind::Text:
        return textLength[row] < 0;
    case Kind::Other:
        return !other[row].isValid();
    default:
        return !null.empty() && null[row] != 0;
    }
}

QVariant ColumnCells::value(size_t row) const
{
    // This must come first: a null text has length -1, which text() must not be given.
    if (isNull(row))
        return {};
    switch (kind) {
    case Kind::Whole:
        return QVariant(qlonglong(whole[row]));
    case Kind::Real:
        return QVariant(real[row]);
    case Kind::Boolean:
        return QVariant(whole[row] != 0);
    case Kind::DateTime:
        return QVariant::fromValue(DateTime::fromMsecs(whole[row]));
    case Kind::Text:
        // An empty text is empty, not null, as the general reader has it.
        return QVariant(textLength[row] == 0 ? QString(u""_s) : text(row).toString());
    case Kind::Other:
        break;
    }
    return other[row];
}

// The once_flag in Columns cannot be copied. The copy gets a fresh one and makes its own rows when
// they are first asked for.
ResultRows::ResultRows(const ResultRows& other)
{
    if (other.m_columns) {
        // The other's rows may be under way on another thread: take its columns, not its rows.
        m_columns = std::make_unique<Columns>();
        m_columns->cells = other.m_columns->cells;
        m_columns->rowCount = other.m_columns->rowCount;
    } else {
        m_rows = other.m_rows;
    }
}

ResultRows::ResultRows(ResultRows&& other) noexcept = default;
ResultRows& ResultRows::operator=(ResultRows&& other) noexcept = default;
ResultRows::~ResultRows() = default;

ResultRows& ResultRows::operator=(const ResultRows& other)
{
    // The copy is completed before it is moved in, so a failed allocation leaves this object as it
    // was.
    if (this != &other)
        *this = ResultRows(other);
    return *this;
}

ResultRows& ResultRows::operator=(Container rows)
{
    // As long as m_columns is set, size() and rows() answer from it, so it has to go or the new
    // rows would stay hidden.
    m_columns.reset();
    m_rows = std::move(rows);
    return *this;
}

ResultRows& ResultRows::operator=(std::initializer_list<Row> rows)
{
    m_columns.reset();
    m_rows = rows;
    return *this;
}

// Only stores the columns. Their lengths are not compared with rowCount, and rows() relies on them
// when it reads each cell by index.
ResultRows ResultRows::fromColumns(std::vector<ColumnCells> cells, size_t rowCount)
{
    ResultRows rows;
    rows.m_columns = std::make_unique<Columns>();
    rows.m_columns->cells = std::move(cells);
    rows.m_columns->rowCount = rowCount;
    return rows;
}

const ResultRows::Container& ResultRows::rows() const
{
    if (m_columns) {
        // Several threads may ask at once: one makes the rows while the others wait. m_rows is set
        // only when all cells are done, so if the making throws, it is unchanged and the next call
        // tries again.
        std::call_once(m_columns->made, [this] {
            const auto& cells = m_columns->cells;
            Container rows(m_columns->rowCount, Row(cells.size()));
            for (size_t c = 0; c < cells.size(); ++c) {
                for (size_t r = 0; r < rows.size(); ++r)
                    rows[r][c] = cells[c].value(r);
            }
            m_rows = std::move(rows);
        });
    }
    return m_rows;
}

// The rows must be made before the columns go, since the cells are their only source. Keeping the
// columns would leave them stale after an edit. Even a mere read through a non-const begin() or
// operator[] ends up here and costs the columns.
ResultRows::Container& ResultRows::changeable()
{
    if (m_columns) {
        rows();
        m_columns.reset();
    }
    return m_rows;
}

void ResultRows::clear()
{
    m_columns.reset();
    m_rows.clear();
}

bool operator==(const ResultRows& a, const ResultRows& b)
{
    // Comparing sizes first spares making the rows when the counts already differ.
    return a.size() == b.size() && a.rows() == b.rows();
}

int ResultTable::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// An unknown column gives an invalid QVariant, the same as SQL NULL; use columnIndex to tell them
// apart. With a known column, a row out of range throws from at().
QVariant ResultTable::value(int row, const QString& column) const
{
    const int c = columnIndex(column);
    return c < 0 ? QVariant() : value(row, c);
}

namespace {

template <class Json> ResultTable readTable(const Json& json)
{
    if (!json.is_object() || !json.contains("table") || !json["table"].is_array())
        fail(u"a table has no \"table\" member"_s);
    ResultTable table;
    for (const auto& d : json["table"]) {
        // The name and type must be there; later places are read leniently, with 0 or nullable as
        // the default. Place 2, where toWire puts the column's index, is not read.
        if (!d.is_array() || d.size() < 6 || !d[0].is_string() || !d[1].is_number_integer())
            fail(u"a column descriptor is malformed"_s);
        ResultColumn col;
        col.name = text(d[0]);
        col.type = FieldType(d[1].template get<int>());
        auto intAt = [&](size_t i) {
            return i < d.size() && d[i].is_number_integer() ? d[i].template get<int>() : 0;
        };
        col.subType = FieldSubType(intAt(3));
        col.scale = intAt(4);
        col.size = intAt(5);
        col.precision = intAt(6);
        col.nullable = d.size() > 8 && d[8].is_boolean() ? d[8].template get<bool>() : true;
        table.columns.push_back(col);
    }
    size_t rowCount = 0;
    bool first = true;
    for (const ResultColumn& col : table.columns) {
        const std::string key = col.name.toStdString();
        if (!json.contains(key) || !json[key].is_array())
            fail(u"column %1 has no values"_s.arg(col.name));
        // A flag is needed because 0 is a valid first count: columns of 0 and 3 values must be
        // refused, not taken as 3 rows.
        if (first)
            rowCount = json[key].size();
        else if (json[key].size() != rowCount)
            fail(u"column %1 has another row count"_s.arg(col.name));
        first = false;
    }
    // By now every column is known to have rowCount values, so the grid is made at full size and
    // filled in place.
    table.rows.assign(rowCount, std::vector<QVariant>(table.columns.size()));
    for (size_t c = 0; c < table.columns.size(); ++c) {
        const auto& values = json[table.columns[c].name.toStdString()];
        for (size_t r = 0; r < rowCount; ++r)
            table.rows[r][c] = readCell(table.columns[c], values[r]);
    }
    return table;
}

} // namespace

ResultTable ResultTable::fromWire(const nlohmann::json& json)
{
    return readTable(json);
}

ResultTable ResultTable::fromWire(const nlohmann::ordered_json& json)
{
    return readTable(json);
}

nlohmann::json ResultTable::toWire() const
{
    nlohmann::json out = nlohmann::json::object();
    nlohmann::json descriptors = nlohmann::json::array();
    for (size_t c = 0; c < columns.size(); ++c) {
        const ResultColumn& col = columns[c];
        // The places must match those readTable uses: 3 subtype, 4 scale, 5 size, 6 precision, 8
        // nullable. Scale comes before size here, unlike in ResultColumn.
        descriptors.push_back({ col.name.toStdString(), int(col.type), int(c), int(col.subType), col.scale,
            col.size, col.precision, 0, col.nullable, false, 0, false, false });
    }
    out["table"] = descriptors;
    for (size_t c = 0; c < columns.size(); ++c) {
        nlohmann::json values = nlohmann::json::array();
        // A row shorter than the column list is filled up with nulls, since readTable refuses
        // columns of unequal length.
        for (const auto& row : rows)
            values.push_back(writeCell(columns[c], c < row.size() ? row[c] : QVariant()));
        out[columns[c].name.toStdString()] = values;
    }
    return out;
}

} // namespace platform
