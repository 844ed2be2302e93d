#include "platform/NumericLocale.h"

#include <QtGlobal>
#include <clocale>

namespace platform {

namespace {

locale_t cNumericLocale()
{
    // Made once and never freed: every thread may use it at any time.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

} // namespace

void keepCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

CNumericScope::CNumericScope()
{
    if (const locale_t c = cNumericLocale())
        m_previous = uselocale(c);
    else
        qWarning("the C locale could not be made; numbers follow the process's locale");
}

CNumericScope::~CNumericScope()
{
    if (m_previous)
        uselocale(m_previous);
}

} // namespace platform
