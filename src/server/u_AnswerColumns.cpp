/*
 * Reads cells of a server answer by column name, letting a reader use only the columns it has
 * declared. Each read first checks the name against the declaration, then looks it up in the
 * answer, and gives a null QVariant when the row is out of range. The declarations themselves
 * follow as constants, and a list of their addresses lets them be gone through together.
 */
#include "server/u_AnswerColumns.h"

#include "platform/ServerError.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

void TAnswerColumns::requireDeclared(const QString& column) const
{
    // Letter case is ignored, but the spelling must match. The check does not depend on the
    // answer, so a wrong name fails even when the answer is empty, and as a logic_error it stays
    // distinct from a server error.
    if (!columns.contains(column, Qt::CaseInsensitive))
        throw std::logic_error(
            (reader + u" reads "_s + column + u", not declared for "_s + method).toStdString());
}

QVariant TAnswerColumns::cell(const platform::ResultTable& answer, int row, const QString& column) const
{
    // The lenient read still insists on a declared name; only a column absent from the answer is
    // forgiven.
    requireDeclared(column);
    const int at = answer.columnIndex(column);
    return at >= 0 && row >= 0 && row < answer.rowCount() ? answer.value(row, at) : QVariant();
}

QVariant TAnswerColumns::value(const platform::ResultTable& answer, int row, const QString& column) const
{
    requireDeclared(column);
    const int at = answer.columnIndex(column);
    // This comes before the row test, so an answer without rows still raises the error when the
    // column is missing. The Czech text says that a column the client needs is missing; the second
    // text names the method and the column.
    if (at < 0)
        throw platform::ServerError::unreadableAnswer(u"chybí v ní sloupec, který klient potřebuje"_s,
            u"%1 answers no column %2"_s.arg(method, column));
    return row >= 0 && row < answer.rowCount() ? answer.value(row, at) : QVariant();
}

QVariant TAnswerColumns::first(const platform::ResultTable& answer, const QString& column) const
{
    return value(answer, 0, column);
}

namespace answers {

// Several declarations name the same method but different readers, each listing its own columns,
// so the error for an undeclared name points to the right reader. A reader that needs another
// column must have it added here first.
const TAnswerColumns versionKeyDates { u"TdsnProject.getRecordVer"_s, u"loadTimeSheetMain"_s,
    { u"START_DATE_PREP"_s, u"START_DATE_RUN"_s, u"STOP_DATE"_s, u"BILL_DATE"_s } };
const TAnswerColumns versionFolder { u"TdsnProject.getRecordVer"_s, u"loadDocs"_s, { u"ID_DMS"_s } };
// START_DATE_PREP is not listed, so reading it through this declaration throws, although
// versionKeyDates allows it for the same method.
const TAnswerColumns contractKeyDates { u"TdsnProject.getRecordVer"_s, u"SaveRecord (contract)"_s,
    { u"START_DATE_RUN"_s, u"STOP_DATE"_s, u"BILL_DATE"_s } };

// BUSSINESS with a double S is part of the column names, and readers must spell it the same way.
const TAnswerColumns contractSheetHead { u"TdsnProject.getRecordInit"_s, u"contract overview sheet"_s,
    { u"PROJECT_ID"_s, u"NAME"_s, u"CONTRACT_NUM"_s, u"START_DATE_PREP"_s, u"FULL_NAME_OWNER"_s,
        u"BUSSINESS_NAME_DEPT_OWNER"_s, u"FULL_NAME_MANAGER"_s, u"BUSSINESS_NAME_DEPT_MANAGER"_s } };
const TAnswerColumns contractSheetParties { u"TdsnProjectSubj.getResult"_s, u"contract overview sheet"_s,
    { u"BUSSINESS_NAME"_s, u"ADDRESS"_s, u"ICO"_s } };
const TAnswerColumns contractSheetBonds { u"TdsnProjectBond.getResult"_s, u"contract overview sheet"_s,
    { u"ID"_s, u"NAME"_s, u"ID_STATE"_s, u"DATE_FULFILLMENT"_s, u"TEXT_FULFILLMENT"_s, u"DATE_DURATION"_s,
        u"TEXT_DURATION"_s } };
const TAnswerColumns contractSheetBondSubjects { u"TdsnProjectBondSubj.getResult"_s,
    u"contract overview sheet"_s, { u"BUSSINESS_NAME"_s, u"ADDRESS"_s } };

// A new declaration has to be entered here by hand, or code that walks this list will pass it
// over. Only addresses are stored, so nothing is copied.
const std::vector<const TAnswerColumns*>& all()
{
    static const std::vector<const TAnswerColumns*> declared
        = { &versionKeyDates, &versionFolder, &contractKeyDates, &contractSheetHead, &contractSheetParties,
              &contractSheetBonds, &contractSheetBondSubjects };
    return declared;
}

} // namespace answers
