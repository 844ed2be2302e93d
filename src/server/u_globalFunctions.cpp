#include "server/u_globalFunctions.h"

#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <QStringList>
#include <QUuid>

using platform::ConversionError;

bool isInteger(const QString& text)
{
    bool ok = false;
    text.toInt(&ok, 10);
    return ok;
}

QString dateTimeToLines(const platform::DateTime& value)
{
    const auto p = value.parts();
    const QLatin1String lineEnd("\r\n");
    QString text;
    for (const int n : { p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec })
        text += QString::number(n) + lineEnd;
    return text;
}

namespace {

int lineNumber(const QStringList& lines, int index, const char* what)
{
    if (index >= lines.size())
        throw ConversionError("the date text has " + std::to_string(lines.size()) + " lines, seven expected");
    bool ok = false;
    const QString line = lines[index];
    const int value = line.toInt(&ok, 10);
    if (!ok)
        throw ConversionError("'" + line.toStdString() + "' is not a valid integer value (" + what + ")");
    return value;
}

} // namespace

platform::DateTime linesToDateTime(const QString& text)
{
    // A line ends at CR, LF or CR LF; a last line end adds no empty line.
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));
    if (normalized.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    const int year = lineNumber(lines, 0, "year");
    const int month = lineNumber(lines, 1, "month");
    const int day = lineNumber(lines, 2, "day");
    const int hour = lineNumber(lines, 3, "hour");
    const int minute = lineNumber(lines, 4, "minute");
    const int second = lineNumber(lines, 5, "second");
    const int msec = lineNumber(lines, 6, "millisecond");
    if (!platform::DateTime::fromParts(year, month, day))
        throw ConversionError("invalid argument to date encode: " + std::to_string(year) + "-"
                              + std::to_string(month) + "-" + std::to_string(day));
    const auto value = platform::DateTime::fromParts(year, month, day, hour, minute, second, msec);
    if (!value)
        throw ConversionError("invalid argument to time encode: " + std::to_string(hour) + ":"
                              + std::to_string(minute) + ":" + std::to_string(second) + "."
                              + std::to_string(msec));
    return *value;
}

QString amountToText(Extended value)
{
    return platform::FormatSettings::current().floatToText(value, 15);
}

Extended textToAmount(const QString& text)
{
    return platform::FormatSettings::current().textToFloat(text);
}

QString stripErrorPrefix(const QString& message)
{
    const qsizetype colon = message.indexOf(QLatin1Char(':'));
    return colon < 0 ? message : message.mid(colon + 1);
}

QString newGuidString()
{
    const QUuid id = QUuid::createUuid();
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

QString trimOrDefault(const QString& text, const QString& defaultText)
{
    // Blanks and control characters are everything up to the space character.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return begin == end ? defaultText : text.mid(begin, end - begin);
}

QString boolToAN(bool value)
{
    return value ? QStringLiteral("A") : QStringLiteral("N");
}
