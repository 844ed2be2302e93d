#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The wire's date-time: days since 1899-12-30 with the time of day, exact to the millisecond.
// Zone-free; it is the server's local time as the server wrote it.
class DateTime {
public:
    struct Parts {
        int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    };

    constexpr DateTime() = default;

    static constexpr DateTime fromMsecs(qint64 msecs) { return DateTime(msecs); }
    // Null when a part is out of range (month 13, 25 o'clock, 30 February, ...).
    static std::optional<DateTime> fromParts(const Parts& p);
    static std::optional<DateTime> fromParts(
        int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    static DateTime fromDate(const QDate& date, const QTime& time = QTime(0, 0));
    static DateTime fromQDateTime(const QDateTime& dt);
    // The platform's floating form (whole days and the fraction of the day), rounded to the ms.
    // Before the epoch the fraction counts forward from the negative day, as the platform does.
    static DateTime fromDays(double days);
    // "yyyy-MM-dd HH:mm:ss.zzz" (the milliseconds and the seconds may be missing); null when malformed.
    static std::optional<DateTime> fromWireText(QStringView text);
    static std::optional<DateTime> fromWireText(std::string_view text); // UTF-8
    static DateTime currentDateTime();

    constexpr qint64 msecs() const { return m_msecs; }
    double toDays() const;
    Parts parts() const;
    QDate date() const;
    QTime time() const;
    QDateTime toQDateTime() const;
    QString toWireText() const;

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    explicit constexpr DateTime(qint64 msecs)
        : m_msecs(msecs)
    {
    }
    qint64 m_msecs = 0;
};

// Dates of the wire's whole form, "yyyy-MM-dd HH:mm:ss.zzz" (or with a 'T' for the space), read
// one after another as a table's column brings them: the last month read is kept with its first
// day and its length, for the dates of one page mostly share a few months.
class WholeWireDateReader {
public:
    // The 23 bytes at `text`; nothing when they are no date of that form (a shorter form is left
    // to DateTime::fromWireText).
    std::optional<DateTime> read(const char* text);

private:
    std::uint64_t m_month = 0; // "yyyy-MM-" of the last month read, each byte XORed with '0'
    qint64 m_monthStart = 0; // its first day, in milliseconds
    int m_monthDays = 0; // 0 while no month is kept
};

} // namespace platform

// A plain number of milliseconds: table cells hold it inside the QVariant, without an allocation.
Q_DECLARE_TYPEINFO(platform::DateTime, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(platform::DateTime)
