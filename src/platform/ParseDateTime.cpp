/*
 * Turns typed text into a date, a time or both, following the separators, day and month order and
 * AM/PM words of a FormatSettings. Each public method puts one Scanner over the text, and scanDate
 * and scanTime take their parts from it in turn, so the time starts where the date stopped. The
 * scan helpers answer nullopt for what they cannot read; the public methods turn that, or text
 * left over, into a ConversionError quoting the whole input.
 */
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <QDate>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Reads numbers and separators, skipping blanks, as the platform's date and time scanners do.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {
    }

    void blanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(' '))
            ++m_pos;
    }
    bool atEnd()
    {
        blanks();
        return m_pos == m_text.size();
    }
    // Takes at most maxDigits digits and leaves the rest for the next read: "20145" with 4 gives
    // 2014 and leaves "5". The callers ask for 4 at most, so the int cannot overflow. `digits` is
    // set even when nothing was read.
    std::optional<int> number(int maxDigits, int* digits = nullptr)
    {
        blanks();
        int value = 0;
        int count = 0;
        // isDigit also accepts the digits of other scripts; the limit of 128 keeps to ASCII, where
        // subtracting '0' gives the value.
        while (m_pos < m_text.size() && count < maxDigits && m_text[m_pos].isDigit()
            && m_text[m_pos].unicode() < 128) {
            value = value * 10 + (m_text[m_pos].unicode() - '0');
            ++m_pos;
            ++count;
        }
        if (digits)
            *digits = count;
        return count ? std::optional<int>(value) : std::nullopt;
    }
    // On false only blanks have been passed, so the caller can try something else at the same
    // place.
    bool separator(QChar c)
    {
        blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool word(const QString& w)
    {
        blanks();
        // Every text starts with an empty word; without this check an empty PM string would make
        // each time an afternoon one.
        if (!w.isEmpty() && m_text.mid(m_pos).startsWith(w, Qt::CaseInsensitive)) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

enum class Order { DMY, MDY, YMD };

// The first d, m or y in the format decides: "yyyy-MM-dd" gives YMD. A format with none of them
// counts as DMY.
Order dateOrder(const QString& shortDateFormat)
{
    for (const QChar c : shortDateFormat) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d'))
            return Order::DMY;
        if (l == QLatin1Char('m'))
            return Order::MDY;
        if (l == QLatin1Char('y'))
            return Order::YMD;
    }
    return Order::DMY;
}

std::optional<QDate> scanDate(Scanner& s, const FormatSettings& fs)
{
    int yearDigits = 0;
    int n[3] = {};
    int digits[3] = {};
    int count = 0;
    for (; count < 3; ++count) {
        // A missing separator ends the date: in "1.2 10:30" the scan stops after the 2 and leaves
        // "10:30" to scanTime. After a single number it ends with count 1, which is refused below.
        if (count > 0 && !s.separator(fs.dateSeparator))
            break;
        const auto v = s.number(4, &digits[count]);
        if (!v && count == 2)
            break; // "1.2." ends with its separator
        if (!v)
            return std::nullopt;
        n[count] = *v;
    }
    if (count == 3)
        s.separator(fs.dateSeparator); // "31.12.2014." too
    if (count < 2)
        return std::nullopt;
    const int currentYear = QDate::currentDate().year();
    int day = 0, month = 0, year = currentYear;
    const Order order = dateOrder(fs.shortDateFormat);
    if (count == 2) {
        // Without a year the order of day and month still follows the format.
        const bool monthFirst = order != Order::DMY;
        month = monthFirst ? n[0] : n[1];
        day = monthFirst ? n[1] : n[0];
    } else {
        const int yearAt = order == Order::YMD ? 0 : 2;
        const int monthAt = order == Order::DMY ? 1 : order == Order::MDY ? 0 : 1;
        // The three positions are 0, 1 and 2 and add up to 3, so the day gets what is left: for
        // MDY 3 - 2 - 0 = 1.
        const int dayAt = 3 - yearAt - monthAt;
        year = n[yearAt];
        month = n[monthAt];
        day = n[dayAt];
        yearDigits = digits[yearAt];
    }
    // The digits typed decide, not the value, so "0099" stays the year 99. With the current year
    // 2025 and a window of 50 the window starts at 1975: "80" becomes 1980, while "74" becomes
    // 1974 and moves on to 2074. A window of 0 keeps the current century.
    if (count == 3 && yearDigits <= 2) {
        const int windowStart = currentYear - fs.twoDigitYearCenturyWindow;
        year += windowStart / 100 * 100;
        if (fs.twoDigitYearCenturyWindow > 0 && year < windowStart)
            year += 100;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1 || year > 9999)
        return std::nullopt;
    return date;
}

std::optional<QTime> scanTime(Scanner& s, const FormatSettings& fs)
{
    const auto hour = s.number(2);
    if (!hour)
        return std::nullopt;
    int minute = 0, second = 0, msec = 0;
    if (s.separator(fs.timeSeparator)) {
        const auto m = s.number(2);
        if (!m)
            return std::nullopt;
        minute = *m;
        if (s.separator(fs.timeSeparator)) {
            const auto sec = s.number(2);
            if (!sec)
                return std::nullopt;
            second = *sec;
            if (s.separator(fs.decimalSeparator)) {
                const auto ms = s.number(3);
                if (!ms)
                    return std::nullopt;
                msec = *ms;
            }
        }
    }
    int h = *hour;
    // On the 12-hour clock 12 PM is 12 % 12 + 12 = 12 and 12 AM is 0. Hours 0 and above 12 are
    // refused beside either word.
    if (s.word(fs.timePMString) || s.word(u"PM"_s)) {
        if (h == 0 || h > 12)
            return std::nullopt;
        h = h % 12 + 12;
    } else if (s.word(fs.timeAMString) || s.word(u"AM"_s)) {
        if (h == 0 || h > 12)
            return std::nullopt;
        h = h % 12;
    }
    // Ranges are checked only here, after the AM/PM shift: hour 24 or minute 60 ends as nullopt.
    if (!QTime::isValid(h, minute, second, msec))
        return std::nullopt;
    return QTime(h, minute, second, msec);
}

ConversionError invalid(QStringView text, const char* what)
{
    return ConversionError("'" + text.toString().toStdString() + "' is not a valid " + what);
}

} // namespace

DateTime FormatSettings::textToDate(QStringView text) const
{
    Scanner s(text);
    const auto date = scanDate(s, *this);
    // atEnd passes trailing blanks, so "1.2.2024 " is accepted and "1.2.2024x" is not.
    if (!date || !s.atEnd())
        throw invalid(text, "date");
    return DateTime::fromDate(*date);
}

DateTime FormatSettings::textToTime(QStringView text) const
{
    Scanner s(text);
    const auto time = scanTime(s, *this);
    if (!time || !s.atEnd())
        throw invalid(text, "time");
    // A time alone is always laid on this same date, so two results differ only by their time of
    // day.
    return DateTime::fromDate(QDate(1899, 12, 30), *time);
}

DateTime FormatSettings::textToDateTime(QStringView text) const
{
    Scanner s(text);
    const auto date = scanDate(s, *this);
    if (!date)
        throw invalid(text, "date and time");
    if (s.atEnd())
        return DateTime::fromDate(*date);
    const auto time = scanTime(s, *this);
    if (!time || !s.atEnd())
        throw invalid(text, "date and time");
    return DateTime::fromDate(*date, *time);
}

} // namespace platform
