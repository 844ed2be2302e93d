#pragma once

#include "platform/FormatSettings.h"

// The server's format settings after login, a decimal comma, for as long as it lives.
class ServerDecimalComma {
public:
    ServerDecimalComma()
        : m_saved(platform::FormatSettings::current())
    {
        platform::FormatSettings s = m_saved;
        s.decimalSeparator = QLatin1Char(',');
        platform::FormatSettings::replace(s);
    }
    ~ServerDecimalComma() { platform::FormatSettings::replace(m_saved); }
    ServerDecimalComma(const ServerDecimalComma&) = delete;
    ServerDecimalComma& operator=(const ServerDecimalComma&) = delete;

private:
    const platform::FormatSettings m_saved;
};
