#pragma once

#include "platform/FormatSettings.h"

// The Czech server's number and date settings after login (a space between thousands, a decimal
// comma, "Kč", dd.mm.yyyy), for as long as it lives.
class ServerCzechFormat {
public:
    ServerCzechFormat()
        : m_saved(platform::FormatSettings::current())
    {
        platform::FormatSettings s = m_saved;
        s.thousandSeparator = QLatin1Char(' ');
        s.decimalSeparator = QLatin1Char(',');
        s.currencyString = QString::fromUtf8("Kč");
        s.dateSeparator = QLatin1Char('.');
        s.shortDateFormat = QString::fromLatin1("dd.mm.yyyy");
        platform::FormatSettings::replace(s);
    }
    ~ServerCzechFormat() { platform::FormatSettings::replace(m_saved); }
    ServerCzechFormat(const ServerCzechFormat&) = delete;
    ServerCzechFormat& operator=(const ServerCzechFormat&) = delete;

private:
    const platform::FormatSettings m_saved;
};
