#pragma once

#include "platform/DataSet.h"

#include <QString>
#include <stdexcept>

// A spreadsheet that could not be written; the message names the file and the cause.
class EXLSWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
