#pragma once

#include "platform/DataColumn.h"

#include <QString>
#include <vector>

namespace platform {
class DataSet;
class ResultTable;
}

// The one-row tables of the project register, declared by their column names: a plain name is
// an id, "NAME:T" a text, "TIME:D" a date-time, "COUNT:I" a whole number.
std::vector<platform::Column> projectTableColumns(const QString& spec);

// One project version with its project as getRecordInit answers it (the detail tab, the dialog).
std::vector<platform::Column> projectInitColumns();

// Empties the table and copies the answer's rows into it, first row current.
void fillFrom(platform::DataSet& table, const platform::ResultTable& answer);
