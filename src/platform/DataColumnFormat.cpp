/*
 * Turns a stored cell into the text shown to the user. The column's type picks the rule: numbers
 * and dates go through the given format settings, or through the column's own pattern when it has
 * one. The shorter overload supplies the settings in force at the moment of the call, so a later
 * change of settings shows at the next call.
 */
#include "platform/DataColumn.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The pattern holds the two texts as "true;false": "Ano;Ne" splits at 3 into "Ano" and "Ne".
// Without a semicolon the whole pattern stands for true and false shows nothing.
QString formatBoolean(bool value, const QString& pattern)
{
    const QString texts = pattern.isEmpty() ? u"Ano;Ne"_s : pattern;
    const qsizetype semi = texts.indexOf(u';');
    if (semi < 0)
        return value ? texts : QString();
    return value ? texts.left(semi) : texts.mid(semi + 1);
}

} // namespace

QString displayText(const Column& column, const QVariant& stored, const FormatSettings& settings)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    const QString& fmt = column.displayFormat;
    switch (column.type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return fmt.isEmpty() ? QString::number(stored.toLongLong())
                             : settings.numberByPattern(stored.toDouble(), fmt);
    case ColumnType::Float:
        if (fmt.isEmpty())
            return settings.floatToText(stored.toDouble());
        return settings.numberByPattern(stored.toDouble(), fmt);
    case ColumnType::Money: {
        // Stored hundredths become units here: 12345 gives 123.45.
        const double amount = double(stored.toLongLong()) / 100.0;
        return fmt.isEmpty() ? settings.moneyToText(amount) : settings.numberByPattern(amount, fmt);
    }
    case ColumnType::DateTime: {
        const DateTime dt = stored.value<DateTime>();
        // A date of 0 or less is a date never set.
        if (dt.msecs() <= 0)
            return {};
        // The C locale keeps month and day names in a pattern independent of the settings.
        if (!fmt.isEmpty())
            return QLocale::c().toString(QDateTime(dt.date(), dt.time()), fmt);
        return settings.dateTimeToText(dt);
    }
    case ColumnType::Boolean:
        return formatBoolean(stored.toBool(), fmt);
    case ColumnType::Blob:
        return {};
    case ColumnType::Text:
        break;
    }
    return stored.toString();
}

QString displayText(const Column& column, const QVariant& stored)
{
    return displayText(column, stored, FormatSettings::current());
}

} // namespace platform
