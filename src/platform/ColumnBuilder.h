#pragma once

#include "platform/DataColumn.h"

#include <QString>

namespace platform {

// A table column as the tables of the program declare it: name, type, text size, and for a grid
// its title, width and whether it shows.
inline Column column(
    QString name, ColumnType type, int size = 0, QString label = {}, int width = 0, bool visible = true)
{
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    c.label = std::move(label);
    c.width = width;
    c.visible = visible;
    return c;
}

} // namespace platform
