#pragma once

#include "platform/ResultTable.h"

#include <QString>
#include <QStringList>
#include <vector>

// The columns a window reads by name from one server method's answer where no declared table or
// register names them: declared here once, read only through `value`, and checked as a whole
// against the server's answers.
struct TAnswerColumns {
    QString method; // "TdsnProject.getRecordVer"
    QString reader; // who reads it, for messages
    QStringList columns;

    // A declared column of a row of the answer (null when the row holds none). An answer without
    // the column is malformed and raises a server error naming it: the reader never takes a
    // missing column for an empty value. A name not declared here is the reader's fault.
    QVariant value(const platform::ResultTable& answer, int row, const QString& column) const;
    // The same, of the answer's first row; null when the answer has no rows.
    QVariant first(const platform::ResultTable& answer, const QString& column) const;
    // A declared column of a row, null also when the answer lacks the column (a sheet that prints
    // what it gets).
    QVariant cell(const platform::ResultTable& answer, int row, const QString& column) const;

private:
    void requireDeclared(const QString& column) const;
};

namespace answers {

// The key dates of a version, as the schedule's summary and its key-dates card read them.
extern const TAnswerColumns versionKeyDates;
// The version's folder in the document store, as the documents tab reads it.
extern const TAnswerColumns versionFolder;
// The stored key dates a contract's card sends back unchanged beside its conclusion date.
extern const TAnswerColumns contractKeyDates;
// The contract overview sheet: the contract's head, its parties, its obligations and their subjects.
extern const TAnswerColumns contractSheetHead;
extern const TAnswerColumns contractSheetParties;
extern const TAnswerColumns contractSheetBonds;
extern const TAnswerColumns contractSheetBondSubjects;

// Every declaration above.
const std::vector<const TAnswerColumns*>& all();

} // namespace answers
