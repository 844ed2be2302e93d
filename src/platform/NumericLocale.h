#pragma once

#include <clocale>

namespace platform {

// The C library's numbers (printf, strtod and the libraries built on them, such as the spreadsheet
// writer) are file and wire formats here, never text for the user: they use a decimal point under
// any locale. QCoreApplication sets every category from the environment; a startup function of this
// library puts LC_NUMERIC back to "C" for every program that links it (client, server, tests,
// benchmarks). The user's Czech numbers come from QLocale and FormatSettings, which read the
// environment, not the C library's locale.
void keepCNumericLocale();

// The C numeric locale for the calling thread while it lives, whatever the process's locale is
// (a desktop theme's toolkit may set it from the environment again). Made and ended on one thread.
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t m_previous = nullptr;
};

} // namespace platform
