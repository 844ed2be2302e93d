#pragma once

#include "platform/DateTime.h"

#include <QString>
#include <string>
#include <string_view>

// The platform's extended-precision number: amounts and hours of the records.
using Extended = long double;

// True when the text is a 32-bit signed integer in decimal; never raises.
bool isInteger(const QString& text);

// The date text form: year, month, day, hour, minute, second and millisecond, one a line,
// each line ended by CR LF. Independent of the format settings.
QString dateTimeToLines(const platform::DateTime& value);
// Reads the date text form (lines end at CR, LF or CR LF; lines after the seventh are ignored).
// Throws platform::ConversionError for a missing line, a line that is no integer or no valid
// date or time.
platform::DateTime linesToDateTime(const QString& text);
// The same on UTF-8 text, as the record codec reads and writes it.
std::string dateTimeToLinesUtf8(const platform::DateTime& value);
platform::DateTime linesToDateTime(std::string_view text);

// The amount text form: the general number format with 15 significant digits and the decimal
// separator of the format settings in force.
QString amountToText(Extended value);
// Reads an amount text with the format settings in force; throws platform::ConversionError.
Extended textToAmount(const QString& text);
std::string amountToTextUtf8(Extended value);
Extended textToAmount(std::string_view text);

// The part of a server error message after its first colon, untrimmed; the whole message
// when it has no colon.
QString stripErrorPrefix(const QString& message);
// A server error as a message box shows it: the text after the first colon, without the blanks
// before it and starting with a capital letter.
QString shownServerError(const QString& message);

// A new identifier as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString newGuidString();

// The text without leading and trailing blanks and control characters, or `defaultText`
// (unchanged) when nothing remains.
QString trimOrDefault(const QString& text, const QString& defaultText);

// The one-letter flag form: "A" for true, "N" for false.
QString boolToAN(bool value);
