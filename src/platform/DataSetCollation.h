#pragma once

#include <QCollator>

namespace platform {

// The order of texts in every list: Czech, case-insensitive ("ch" after "h", "č" after "c").
inline const QCollator& collation()
{
    static const QCollator collator = [] {
        QCollator c { QLocale(QLocale::Czech, QLocale::CzechRepublic) };
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

} // namespace platform
