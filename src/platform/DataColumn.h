#pragma once

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace platform {

class DataSet;
struct FormatSettings;
struct ResultColumn;

// A misuse of a dataset or a value that does not fit its column; the message names the column.
class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stored forms: Id and Integer qlonglong, Float double, Money qlonglong hundredths (read back as
// double), Text QString, DateTime platform::DateTime, Boolean bool, Blob QByteArray; null invalid.
enum class ColumnType { Id, Integer, Float, Money, Text, DateTime, Boolean, Blob };

// A computed column: the value of `resultColumn` in the row of `table` whose `tableKey` equals
// this row's `keyColumn`. Every row of the other table counts, archived ones included.
struct Lookup {
    QString keyColumn;
    QPointer<const DataSet> table;
    QString tableKey;
    QString resultColumn;
};

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0; // texts: the edit limit in characters (0 none); longer texts are still kept whole
    QString label; // shown in titles; the name when empty
    bool visible = true;
    QString displayFormat; // numbers "#,##0.00"; dates a Qt format "dd.MM.yyyy"; empty: by type
    int width = 0; // grid width in pixels; 0 lets the grid choose
    std::optional<Lookup> lookup;

    QString displayLabel() const { return label.isEmpty() ? name : label; }
    bool isNumeric() const;

    // The column a server table's descriptor asks for.
    static Column fromResult(const ResultColumn& column);
};

// Money is fixed-point 15.2: at most 13 digits before the decimal point.
inline constexpr qint64 kMaxMoneyCents = 999'999'999'999'999LL;

// An amount in hundredths, rounded; nothing when it is not finite or has more than 13 digits
// before the decimal point.
std::optional<qint64> moneyCents(double amount);
// What the user is told of an amount with more digits than its column holds.
QString amountRefusal(int wholeDigits, int decimals);
// Brings a value into the column's stored form; throws DataSetError when it does not fit.
QVariant toStored(const Column& column, const QVariant& value);
// The stored form as callers read it (money as double).
QVariant fromStored(const Column& column, const QVariant& stored);
// The text a grid, card or export shows, in the number and date format settings given (those in
// force by default, the server's after login).
QString displayText(const Column& column, const QVariant& stored, const FormatSettings& settings);
QString displayText(const Column& column, const QVariant& stored);
// -1, 0, 1; nulls first; texts case-insensitive in the Czech collation.
int compareStored(const Column& column, const QVariant& a, const QVariant& b);
// A number pattern such as "#,##0.00 Kč": the literal text around the digits' pattern.
struct NumberPattern {
    QString prefix;
    QString core; // of '#', '0', ',' and '.'; empty when the pattern has none
    QString suffix;
};
NumberPattern splitNumberPattern(const QString& pattern);

// A key text equal for equal values of comparable types (5, 5.0 and "5" alike).
QString keyText(const QVariant& stored);

} // namespace platform
