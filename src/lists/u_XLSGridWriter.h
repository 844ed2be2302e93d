#pragma once

#include "platform/DataSet.h"
#include "platform/XlsxBook.h"

#include <QString>

using EXLSWriteError = platform::XlsxWriteError;

// What goes under the rows of a project's list.
struct TXLSFooter {
    QString projectID; // the project's textual number; blank: no footer
    QString projectName;
    QString idLabel; // "Číslo projektu:"
    QString nameLabel; // "Název projektu:"
};

// Writes a list's table as an .xlsx sheet: the grey bordered title row of the visible columns'
// labels, the bordered rows as the grid shows them, and the footer two rows under the data.
// Rows are streamed (constant memory); the work files go to `workDir` only.
void writeGridSheet(
    const platform::DataSet& table, const QString& path, const TXLSFooter& footer, const QString& workDir);
