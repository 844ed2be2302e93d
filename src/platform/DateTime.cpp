#include "platform/DateTime.h"

#include "platform/DigitBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr qint64 msecsPerDay = 86'400'000;
constexpr qint64 epochJulianDay = 2'415'019; // 1899-12-30
constexpr qint64 epochCivilDay = 693'899; // 1899-12-30 counted from 0000-03-01

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

std::optional<DateTime> DateTime::fromParts(const Parts& p)
{
    return fromParts(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
}

namespace {

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The days of a month of a year from 1 to 9999.
int monthLength(int year, int month)
{
    static constexpr int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return monthDays[month - 1] + (month == 2 && isLeapYear(year));
}

// Days from the epoch to a date of the Gregorian calendar, which is one.
[[gnu::always_inline]] inline qint64 civilDays(int year, int month, int day)
{
    // Days since 0000-03-01, counted in 400-year eras, then from the epoch; all of it at or
    // past 0, where unsigned division by a constant is a plain multiplication.
    const unsigned y = unsigned(year) - (month <= 2);
    const unsigned era = y / 400;
    const unsigned yearOfEra = y - era * 400;
    const unsigned dayOfYear = (153 * unsigned(month + (month > 2 ? -3 : 9)) + 2) / 5 + unsigned(day) - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - epochCivilDay;
}

// A date and time of the Gregorian calendar in milliseconds from the epoch, or nothing when
// there is no such date or time.
std::optional<qint64> civilMsecs(int year, int month, int day, int hour, int minute, int second, int msec)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > monthLength(year, month))
        return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return std::nullopt;
    return civilDays(year, month, day) * msecsPerDay + ((qint64(hour) * 60 + minute) * 60 + second) * 1000
        + msec;
}

} // namespace

std::optional<DateTime> DateTime::fromParts(
    int year, int month, int day, int hour, int minute, int second, int msec)
{
    const auto msecs = civilMsecs(year, month, day, hour, minute, second, msec);
    if (!msecs)
        return std::nullopt;
    return DateTime(*msecs);
}

DateTime DateTime::fromDate(const QDate& date, const QTime& time)
{
    // No date is the empty zero date; its Julian day (the lowest 64-bit number) would overflow.
    if (!date.isValid())
        return DateTime();
    const qint64 days = date.toJulianDay() - epochJulianDay;
    return DateTime(days * msecsPerDay + (time.isValid() ? time.msecsSinceStartOfDay() : 0));
}

DateTime DateTime::fromQDateTime(const QDateTime& dt)
{
    return fromDate(dt.date(), dt.time());
}

DateTime DateTime::fromDays(double days)
{
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    qint64 timeMs = std::llround(fraction * double(msecsPerDay));
    qint64 dayCount = qint64(whole);
    if (timeMs >= msecsPerDay) { // the fraction rounded up to the next day
        timeMs -= msecsPerDay;
        dayCount += days < 0 ? -1 : 1;
    }
    if (days < 0 && whole == 0 && fraction > 0) // -0.25 is 06:00 of the epoch day itself
        return DateTime(timeMs);
    return DateTime(dayCount * msecsPerDay + timeMs);
}

double DateTime::toDays() const
{
    const qint64 day = floorDiv(m_msecs, msecsPerDay);
    const double fraction = double(m_msecs - day * msecsPerDay) / double(msecsPerDay);
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

DateTime::Parts DateTime::parts() const
{
    Parts p;
    date().getDate(&p.year, &p.month, &p.day); // one calendar conversion, not three
    qint64 ms = m_msecs - floorDiv(m_msecs, msecsPerDay) * msecsPerDay;
    p.msec = int(ms % 1000);
    ms /= 1000;
    p.second = int(ms % 60);
    ms /= 60;
    p.minute = int(ms % 60);
    p.hour = int(ms / 60);
    return p;
}

QDate DateTime::date() const
{
    return QDate::fromJulianDay(epochJulianDay + floorDiv(m_msecs, msecsPerDay));
}

QTime DateTime::time() const
{
    return QTime::fromMSecsSinceStartOfDay(int(m_msecs - floorDiv(m_msecs, msecsPerDay) * msecsPerDay));
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime(date(), time());
}

QString DateTime::toWireText() const
{
    return date().toString(u"yyyy-MM-dd"_s) + QLatin1Char(' ') + time().toString(u"HH:mm:ss.zzz"_s);
}

namespace {

// Strict digits only: yyyy-MM-dd[ HH:mm[:ss[.zzz]]]
template <class Char> std::optional<DateTime> parseWireText(const Char* text, qsizetype size)
{
    // The whole form, which servers write for every date cell, from bytes eight at a time.
    if constexpr (sizeof(Char) == 1) {
        if (size == 23)
            return WholeWireDateReader().read(reinterpret_cast<const char*>(text));
    }
    if (size == 23) {
        const auto digit = [&](int i) { return unsigned(char16_t(text[i])) - u'0'; };
        const auto two = [&](int i) { return digit(i) * 10 + digit(i + 1); };
        const bool ok = digit(0) <= 9 && digit(1) <= 9 && digit(2) <= 9 && digit(3) <= 9 && digit(5) <= 9
            && digit(6) <= 9 && digit(8) <= 9 && digit(9) <= 9 && digit(11) <= 9 && digit(12) <= 9
            && digit(14) <= 9 && digit(15) <= 9 && digit(17) <= 9 && digit(18) <= 9 && digit(20) <= 9
            && digit(21) <= 9 && digit(22) <= 9;
        if (!ok || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') || text[13] != ':'
            || text[16] != ':' || text[19] != '.')
            return std::nullopt;
        return DateTime::fromParts(int(two(0) * 100 + two(2)), int(two(5)), int(two(8)), int(two(11)),
            int(two(14)), int(two(17)), int(digit(20) * 100 + two(21)));
    }
    auto number = [&](qsizetype from, qsizetype len, int& out) {
        if (from + len > size)
            return false;
        int v = 0;
        for (qsizetype i = from; i < from + len; ++i) {
            const auto c = char16_t(text[i]);
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        out = v;
        return true;
    };
    auto at = [&](qsizetype i) { return char16_t(text[i]); };
    DateTime::Parts p;
    p.year = p.month = p.day = 0;
    if (!number(0, 4, p.year) || size < 10 || at(4) != u'-' || !number(5, 2, p.month) || at(7) != u'-'
        || !number(8, 2, p.day))
        return std::nullopt;
    qsizetype pos = 10;
    if (pos < size) {
        if ((at(pos) != u' ' && at(pos) != u'T') || !number(pos + 1, 2, p.hour) || pos + 3 >= size
            || at(pos + 3) != u':' || !number(pos + 4, 2, p.minute))
            return std::nullopt;
        pos += 6;
        if (pos < size) {
            if (at(pos) != u':' || !number(pos + 1, 2, p.second))
                return std::nullopt;
            pos += 3;
            if (pos < size) {
                if (at(pos) != u'.' || !number(pos + 1, 3, p.msec) || pos + 4 != size)
                    return std::nullopt;
            }
        }
    }
    return DateTime::fromParts(p);
}

} // namespace

std::optional<DateTime> DateTime::fromWireText(QStringView text)
{
    return parseWireText(text.utf16(), text.size());
}

std::optional<DateTime> DateTime::fromWireText(std::string_view text)
{
    // Bytes past ASCII are no digits or separators, so they fail as any other character would.
    return parseWireText(reinterpret_cast<const unsigned char*>(text.data()), qsizetype(text.size()));
}

std::optional<DateTime> WholeWireDateReader::read(const char* text)
{
    // "yyyy-MM-", "dd HH:mm" and "m:ss.zzz", each byte XORed with '0': a digit's byte is then
    // its value.
    constexpr std::uint64_t zeros = 0x3030303030303030ULL;
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t c;
    std::memcpy(&a, text, 8);
    std::memcpy(&b, text + 8, 8);
    std::memcpy(&c, text + 15, 8);
    a ^= zeros;
    b ^= zeros;
    c ^= zeros;
    // Each byte ten times itself plus the next: the two-digit numbers, once the separators are
    // zero (no byte reaches 100, so none carries into the next).
    const auto pairs = [](std::uint64_t x) { return x * 10 + (x >> 8); };
    const auto at = [](std::uint64_t x, int i) { return int((x >> (8 * i)) & 0xff); };

    // The day and the time: digits where digits stand, the separators where they stand.
    if ((wire::nonDigitBytes(b) & 0x8080008080008080ULL) || (wire::nonDigitBytes(c) & 0x8080800080800080ULL)
        || (b & 0x0000ff0000000000ULL) != (std::uint64_t(':' ^ '0') << 40)
        || (c & 0x000000ff0000ff00ULL) != ((std::uint64_t('.' ^ '0') << 32) | (std::uint64_t(':' ^ '0') << 8))
        || (text[10] != ' ' && text[10] != 'T'))
        return std::nullopt;
    const std::uint64_t pb = pairs(b & 0xffff00ffff00ffffULL);
    const std::uint64_t pc = pairs(c & 0xffffff00ffff00ffULL);
    const int day = at(pb, 0);
    const int hour = at(pb, 3);
    const int minute = at(pb, 6);
    const int second = at(pc, 2);
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    if (a != m_month) {
        if ((wire::nonDigitBytes(a) & 0x0080800080808080ULL)
            || (a & 0xff0000ff00000000ULL)
                != ((std::uint64_t('-' ^ '0') << 56) | (std::uint64_t('-' ^ '0') << 32)))
            return std::nullopt;
        const std::uint64_t pa = pairs(a & 0x00ffff00ffffffffULL);
        const int year = at(pa, 0) * 100 + at(pa, 2);
        const int month = at(pa, 5);
        if (year < 1 || month < 1 || month > 12)
            return std::nullopt;
        m_month = a;
        m_monthStart = civilDays(year, month, 1) * msecsPerDay;
        m_monthDays = monthLength(year, month);
    }
    if (day < 1 || day > m_monthDays)
        return std::nullopt;
    const int msec = at(c, 5) * 100 + at(pc, 6);
    return DateTime::fromMsecs(
        m_monthStart + (day - 1) * msecsPerDay + ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec);
}

DateTime DateTime::currentDateTime()
{
    return fromQDateTime(QDateTime::currentDateTime());
}

} // namespace platform
