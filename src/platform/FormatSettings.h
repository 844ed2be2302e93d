#pragma once

#include "platform/DateTime.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct EraInfo {
    QString eraName;
    int eraOffset = 0;
    double eraStart = 0; // day counts of the wire's date-time
    double eraEnd = 0;

    bool operator==(const EraInfo&) const = default;
};

// The number and date format settings: the platform's 22 values, in its order. The settings in
// force are the operating system's until a login replaces them with the server's.
struct FormatSettings {
    QString currencyString;
    quint8 currencyFormat = 0;
    quint8 currencyDecimals = 2;
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QChar listSeparator = QLatin1Char(';');
    QString shortDateFormat;
    QString longDateFormat;
    QString timeAMString;
    QString timePMString;
    QString shortTimeFormat;
    QString longTimeFormat;
    std::array<QString, 12> shortMonthNames;
    std::array<QString, 12> longMonthNames;
    std::array<QString, 7> shortDayNames; // Sunday first
    std::array<QString, 7> longDayNames;
    std::vector<EraInfo> eraInfo;
    QChar thousandSeparator = QLatin1Char(' ');
    QChar decimalSeparator = QLatin1Char(',');
    quint16 twoDigitYearCenturyWindow = 50;
    quint8 negCurrFormat = 0;
    QString normalizedLocaleName;

    bool operator==(const FormatSettings&) const = default;

    static FormatSettings fromLocale(const QLocale& locale);

    // The settings in force. Replaced only on the user-interface thread, when no conversion runs.
    static const FormatSettings& current();
    static void replace(const FormatSettings& settings);

    // General number format: up to `precision` significant digits, no thousands separator, no
    // trailing zeros; "1E20" and "1E-6" forms beyond `precision` integer digits or below 0.00001.
    QString floatToText(long double value, int precision = 15) const;
    std::string floatToUtf8(long double value, int precision = 15) const;
    // Decimal text with this decimal separator and an optional exponent, blanks around allowed,
    // read to the nearest double (amounts are doubles everywhere else). Throws ConversionError.
    long double textToFloat(QStringView text) const;
    long double utf8ToFloat(std::string_view text) const;

    // Fixed decimals with this decimal separator, the whole part grouped by threes with the
    // thousands separator when `grouped` ("%n" of the format function).
    QString numberToText(double value, int decimals, bool grouped = true) const;
    // The money form ("%m"): grouped, the currency string placed by the currency format, a
    // negative value by the negative currency format; `decimals` < 0 takes currencyDecimals.
    QString moneyToText(double value, int decimals = -1) const;
    // A number pattern such as "#,##0.00" or "#,##0.## Kč": grouping when it has a comma; the
    // zeros after the point are fixed decimals, the hashes optional ones; text around is literal.
    QString numberByPattern(double value, const QString& pattern) const;

    // Date and time patterns of the platform (d, dd, ddd, dddd, ddddd, dddddd, m, mm, mmm, mmmm,
    // yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t, tt, c, am/pm, a/p, ampm, "/", ":", quoted text).
    QString formatDateTime(QStringView pattern, const DateTime& value) const;
    QString dateToText(const DateTime& value) const; // short date
    QString timeToText(const DateTime& value) const; // long time
    // Short date, and the long time unless it is midnight.
    QString dateTimeToText(const DateTime& value) const;
    // Readers in the order of the short date format; two-digit years by the century window.
    // Throw ConversionError.
    DateTime textToDate(QStringView text) const;
    DateTime textToTime(QStringView text) const;
    DateTime textToDateTime(QStringView text) const;
};

} // namespace platform
