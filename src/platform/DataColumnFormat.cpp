#include "platform/DataColumn.h"
#include "platform/DateTime.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// A number pattern such as "#,##0.00" or "#,##0.## Kč": grouping when it has a comma; the
// zeros after the point are fixed decimals, the hashes optional ones; text around is literal.
QString formatNumber(double value, const QString& pattern, const QLocale& locale)
{
    const NumberPattern parts = splitNumberPattern(pattern);
    const QStringView core = parts.core;
    const qsizetype point = core.indexOf(u'.');
    int minDec = 0, maxDec = 0;
    if (point >= 0) {
        for (QChar c : core.mid(point + 1)) {
            minDec += c == u'0' ? 1 : 0;
            maxDec += c == u'0' || c == u'#' ? 1 : 0;
        }
    }
    QLocale loc = locale;
    loc.setNumberOptions(core.contains(u',') ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString text = loc.toString(value, 'f', maxDec);
    if (maxDec > minDec) {
        const QString decimal = loc.decimalPoint();
        qsizetype strip = 0;
        while (strip < maxDec - minDec && text.endsWith(u'0', Qt::CaseSensitive) && text.size() > 1) {
            text.chop(1);
            ++strip;
        }
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    // Zeros before the point are the whole part's least digits ("00000000" pads to eight).
    const qsizetype minInt = (point >= 0 ? core.left(point) : core).count(u'0');
    if (!core.contains(u',')) {
        const bool negative = text.startsWith(u'-');
        const qsizetype decimalAt = text.indexOf(loc.decimalPoint());
        const qsizetype digits = (decimalAt >= 0 ? decimalAt : text.size()) - (negative ? 1 : 0);
        if (digits < minInt)
            text.insert(negative ? 1 : 0, QString(minInt - digits, u'0'));
    }
    return parts.prefix + text + parts.suffix;
}

QString formatBoolean(bool value, const QString& pattern)
{
    const QString texts = pattern.isEmpty() ? u"Ano;Ne"_s : pattern;
    const qsizetype semi = texts.indexOf(u';');
    if (semi < 0)
        return value ? texts : QString();
    return value ? texts.left(semi) : texts.mid(semi + 1);
}

} // namespace

NumberPattern splitNumberPattern(const QString& pattern)
{
    const auto isCore = [](QChar c) { return c == u'#' || c == u'0' || c == u',' || c == u'.'; };
    qsizetype begin = 0;
    while (begin < pattern.size() && !isCore(pattern[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < pattern.size() && isCore(pattern[end]))
        ++end;
    return { pattern.left(begin), pattern.mid(begin, end - begin), pattern.mid(end) };
}

QString displayText(const Column& column, const QVariant& stored, const QLocale& locale)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    const QString& fmt = column.displayFormat;
    switch (column.type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return fmt.isEmpty() ? QString::number(stored.toLongLong())
                             : formatNumber(stored.toDouble(), fmt, locale);
    case ColumnType::Float:
        if (fmt.isEmpty()) {
            QLocale loc = locale;
            loc.setNumberOptions(QLocale::OmitGroupSeparator);
            return loc.toString(stored.toDouble(), 'g', 15);
        }
        return formatNumber(stored.toDouble(), fmt, locale);
    case ColumnType::Money:
        return formatNumber(double(stored.toLongLong()) / 100.0, fmt.isEmpty() ? u"#,##0.00"_s : fmt, locale);
    case ColumnType::DateTime: {
        const DateTime dt = stored.value<DateTime>();
        // A date of 0 or less is a date never set.
        if (dt.msecs() <= 0)
            return {};
        const QDateTime qdt(dt.date(), dt.time());
        if (!fmt.isEmpty())
            return locale.toString(qdt, fmt);
        const bool midnight = dt.time() == QTime(0, 0);
        return locale.toString(qdt, midnight ? u"dd.MM.yyyy"_s : u"dd.MM.yyyy H:mm:ss"_s);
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

} // namespace platform
