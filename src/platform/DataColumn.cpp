/*
 * Converts values between the form callers use and the one form each column type stores, and
 * compares stored values. toStored picks a converter by column type; each returns the stored value
 * or throws DataSetError through misfit, so a value is never silently cut to fit. fromStored
 * differs from its input only for money, which is kept as whole cents. compareStored and keyText
 * expect values that have already been through toStored.
 */
#include "platform/DataColumn.h"

#include "platform/DateTime.h"
#include "platform/ResultTable.h"
#include "platform/TextCollator.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The message carries at most 80 characters of the value, so a long text cannot flood it.
[[noreturn]] void misfit(const Column& column, const QVariant& value)
{
    throw DataSetError(
        u"column %1: the value \"%2\" does not fit"_s.arg(column.name, value.toString().left(80))
            .toStdString());
}

bool isIntegral(double d)
{
    // The bound stays below the 64-bit maximum of about 9.22e18, so the casts to qlonglong that
    // follow this test cannot overflow.
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18;
}

// Gives a finite number or nothing. Flags are refused, so true does not become 1 in a number
// column, and texts are read with a decimal point whatever the user's locale.
std::optional<double> asNumber(const QVariant& v)
{
    bool ok = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return std::nullopt;
    case QMetaType::QString:
        d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        break;
    default:
        d = v.toDouble(&ok);
    }
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QVariant toInteger(const Column& column, const QVariant& v)
{
    const int t = v.typeId();
    if (t == QMetaType::LongLong)
        return v; // already the stored form: shared, not converted
    if (t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::Long || t == QMetaType::Short)
        return QVariant(v.toLongLong());
    // Larger unsigned values fall through to the number test below and are refused there, as they
    // exceed its bound.
    if (t == QMetaType::ULongLong && v.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
        return QVariant(v.toLongLong());
    // Text is read as a whole number first, because a double loses digits above 2^53:
    // "9007199254740993" would change. Text such as "12.0" fails here and is accepted below as 12,
    // while "12.5" does not fit.
    if (t == QMetaType::QString) {
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return QVariant(n);
    }
    if (const auto d = asNumber(v); d && isIntegral(*d))
        return QVariant(qlonglong(*d));
    misfit(column, v);
}

QVariant toMoney(const Column& column, const QVariant& v)
{
    const int t = v.typeId();
    if (t == QMetaType::LongLong || t == QMetaType::Int) {
        // The limit is checked before multiplying by 100, so the product cannot overflow. A whole
        // 12 becomes 1200 cents.
        if (std::llabs(v.toLongLong()) > kMaxMoneyCents / 100)
            misfit(column, v);
        return QVariant(qlonglong(v.toLongLong() * 100));
    }
    const auto d = asNumber(v);
    const std::optional<qint64> cents = d ? moneyCents(*d) : std::nullopt;
    if (!cents)
        misfit(column, v);
    return QVariant(qlonglong(*cents));
}

QVariant toDateTime(const Column& column, const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return QVariant::fromValue(DateTime::fromQDateTime(v.toDateTime()));
    case QMetaType::QDate:
        return QVariant::fromValue(DateTime::fromDate(v.toDate()));
    case QMetaType::QString:
        if (const auto dt = DateTime::fromWireText(v.toString().trimmed()))
            return QVariant::fromValue(*dt);
        break;
    default:
        // A plain number is taken as a count of days, unlike the milliseconds that a DateTime
        // holds.
        if (const auto d = asNumber(v))
            return QVariant::fromValue(DateTime::fromDays(*d));
    }
    misfit(column, v);
}

QVariant toBoolean(const Column& column, const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v;
    // Text is stricter than numbers: the number 2 counts as true, but the text "2" does not fit.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true" || s == u"1")
            return QVariant(true);
        if (s == u"false" || s == u"0")
            return QVariant(false);
        misfit(column, v);
    }
    if (const auto d = asNumber(v))
        return QVariant(*d != 0);
    misfit(column, v);
}

QVariant toText(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return QVariant(v.value<DateTime>().toWireText());
    // Bytes are read as UTF-8, the reverse of what toStored does with text for a Blob column.
    if (v.typeId() == QMetaType::QByteArray)
        return QVariant(QString::fromUtf8(v.toByteArray()));
    if (v.typeId() == QMetaType::QString)
        return v;
    return QVariant(v.toString());
}

} // namespace

// Without decimals the message speaks of a number and names one limit; with decimals it speaks of
// an amount and names both.
QString amountRefusal(int wholeDigits, int decimals)
{
    return decimals > 0 ? u"Částka se do pole nevejde: nejvýše %1 číslic před desetinnou čárkou a %2 za ní."_s
                              .arg(wholeDigits)
                              .arg(decimals)
                        : u"Číslo se do pole nevejde: nejvýše %1 číslic."_s.arg(wholeDigits);
}

std::optional<qint64> moneyCents(double amount)
{
    // The extra 0.5 refuses just what would round past the limit, and testing before llround keeps
    // its result in range.
    if (!std::isfinite(amount) || std::fabs(amount) * 100 >= double(kMaxMoneyCents) + 0.5)
        return std::nullopt;
    return std::llround(amount * 100);
}

bool Column::isNumeric() const
{
    return type == ColumnType::Id || type == ColumnType::Integer || type == ColumnType::Float
        || type == ColumnType::Money;
}

Column Column::fromResult(const ResultColumn& rc)
{
    Column c;
    c.name = rc.name;
    switch (rc.type) {
    case FieldType::Int64:
        c.type = ColumnType::Id;
        break;
    case FieldType::Int16:
    case FieldType::Int32:
        c.type = ColumnType::Integer;
        break;
    case FieldType::Double:
    case FieldType::Single:
        c.type = ColumnType::Float;
        break;
    case FieldType::BCD:
    case FieldType::Currency:
        // Cents hold two decimals, so a column with a scale of 4 is kept as Float rather than
        // rounded.
        c.type = rc.scale > 2 ? ColumnType::Float : ColumnType::Money;
        break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        c.type = ColumnType::DateTime;
        break;
    case FieldType::Boolean:
        c.type = ColumnType::Boolean;
        break;
    case FieldType::Blob:
    case FieldType::BinaryBlob:
        // Memo blobs hold characters and become Text, which makes them collate and compare as
        // text; other blobs stay bytes.
        c.type = rc.subType == FieldSubType::Memo || rc.subType == FieldSubType::WideMemo ? ColumnType::Text
                                                                                          : ColumnType::Blob;
        break;
    default:
        c.type = ColumnType::Text;
        c.size = rc.size;
    }
    if (c.type == ColumnType::Money)
        c.displayFormat = u"#,##0.00"_s;
    return c;
}

QVariant toStored(const Column& column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return toInteger(column, value);
    case ColumnType::Float:
        // A finite double is already in stored form and is returned as it is. NaN and infinity go
        // on to asNumber, which refuses them.
        if (value.typeId() == QMetaType::Double
            && std::isfinite(*static_cast<const double*>(value.constData())))
            return value;
        if (const auto d = asNumber(value))
            return QVariant(*d);
        misfit(column, value);
    case ColumnType::Money:
        return toMoney(column, value);
    case ColumnType::Text:
        return toText(value);
    case ColumnType::DateTime:
        return toDateTime(column, value);
    case ColumnType::Boolean:
        return toBoolean(column, value);
    case ColumnType::Blob:
        return value.typeId() == QMetaType::QString ? QVariant(value.toString().toUtf8())
                                                    : QVariant(value.toByteArray());
    }
    misfit(column, value);
}

QVariant fromStored(const Column& column, const QVariant& stored)
{
    // 1234 cents become 12.34. A null must stay invalid and not turn into 0.
    if (column.type == ColumnType::Money && stored.isValid())
        return QVariant(double(stored.toLongLong()) / 100.0);
    return stored;
}

int compareStored(const Column& column, const QVariant& a, const QVariant& b)
{
    // Null sorts before a value: null against a value gives 0 - 1 = -1, and two nulls give 0, so
    // they count as equal.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column.type) {
    case ColumnType::Id:
    case ColumnType::Integer:
    case ColumnType::Money:
        return cmp(a.toLongLong(), b.toLongLong());
    case ColumnType::Float:
        return cmp(a.toDouble(), b.toDouble());
    case ColumnType::DateTime:
        return cmp(a.value<DateTime>().msecs(), b.value<DateTime>().msecs());
    case ColumnType::Boolean:
        return cmp(int(a.toBool()), int(b.toBool()));
    case ColumnType::Blob:
        return cmp(a.toByteArray(), b.toByteArray());
    case ColumnType::Text:
        break;
    }
    // Text order follows the collator, so it can differ from comparing character codes.
    return TextCollator::instance().compare(a.toString(), b.toString());
}

QString keyText(const QVariant& stored)
{
    // A whole double is written like an integer, so 5.0 and 5 give the same key "5". Dates use
    // their milliseconds, and money keeps its cents.
    if (stored.typeId() == QMetaType::Double && isIntegral(stored.toDouble()))
        return QString::number(qlonglong(stored.toDouble()));
    if (stored.metaType() == QMetaType::fromType<DateTime>())
        return QString::number(stored.value<DateTime>().msecs());
    return stored.toString();
}

} // namespace platform
