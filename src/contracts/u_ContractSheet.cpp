/*
 * Lays out the contract overview on a sheet from the server's answer tables. contractSheet() walks
 * downward with one row counter through head, parties and obligations with their subjects, so a
 * block starts where the one before it ended. Cells are read by column name through the declared
 * answer columns, and absent values come out as empty text instead of stopping the layout. Dates
 * and obligation states go through their own helpers, which also give empty text when there is
 * nothing to show.
 */
#include "contracts/u_ContractSheet.h"

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "server/u_AnswerColumns.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int colA = 1, colB = 2, colC = 3, colD = 4;

// A declared cell of a table's row by column name; missing columns and rows read as empty.
QString cellText(
    const TAnswerColumns& read, const platform::ResultTable& table, int row, const QString& column)
{
    const QVariant v = read.cell(table, row, column);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

QString mdContractDateGetText(const QVariant& value)
{
    // A missing value, a null and a value that can't become a DateTime all give empty text, so
    // callers can pass a raw cell.
    if (!value.isValid() || value.isNull() || !value.canConvert<platform::DateTime>())
        return {};
    const platform::DateTime date = value.value<platform::DateTime>();
    // Zero days means no date here; without this test an unset date would be printed as a real
    // day.
    if (date.toDays() <= 0)
        return {};
    return platform::FormatSettings::current().formatDateTime(u"dd.mm.yyyy", date);
}

QString bondStateName(const platform::DataSet* states, const QVariant& idState)
{
    if (!states || !idState.isValid() || idState.isNull())
        return {};
    // Over every stored row: a state the list's filter hides still has its name.
    const int stored = states->findStored(states->columnIndex(u"ID"_s), idState);
    if (stored < 0)
        return {};
    // Reads by stored index, so the list's current row and filter aren't touched.
    const QVariant name = platform::DataSet::RowRef { states, stored }.value(u"NAME"_s);
    return name.isValid() && !name.isNull() ? name.toString() : QString();
}

platform::Sheet contractSheet(const TContractSheetData& data, const platform::DataSet* bondStates)
{
    platform::Sheet sheet(10, 5);
    for (int c = 0; c <= 3; ++c)
        sheet.setColumnWidth(c, 200);
    // An empty head table still gives the full layout, with labels and blank values.
    const platform::ResultTable& head = data.mdContract;
    // The next row to write; each block leaves it on the first free row.
    int r = 1;
    // A bold heading across A to D.
    const auto heading = [&](const QString& title) {
        sheet.setText(r, colA, title);
        sheet.merge(r, colA, 1, 4);
        sheet.setBold(r, colA);
        ++r;
    };

    sheet.setText(
        r, colA, u"Přehled smlouvy "_s + cellText(answers::contractSheetHead, head, 0, u"PROJECT_ID"_s));
    sheet.setBold(r, colA);
    ++r;
    sheet.setText(r, colA, u"Název smlouvy"_s);
    sheet.setText(r, colB, cellText(answers::contractSheetHead, head, 0, u"NAME"_s));
    sheet.merge(r, colB, 1, 3);
    ++r;
    sheet.setText(r, colA, u"Číslo smlouvy"_s);
    sheet.setText(r, colB, cellText(answers::contractSheetHead, head, 0, u"CONTRACT_NUM"_s));
    sheet.setText(r, colC, u"Datum uzavření smlouvy"_s);
    sheet.setText(
        r, colD, mdContractDateGetText(answers::contractSheetHead.cell(head, 0, u"START_DATE_PREP"_s)));
    ++r;
    sheet.setText(r, colA, u"Zodpovědná osoba"_s);
    sheet.setText(r, colB, cellText(answers::contractSheetHead, head, 0, u"FULL_NAME_OWNER"_s));
    sheet.setText(r, colC, cellText(answers::contractSheetHead, head, 0, u"BUSSINESS_NAME_DEPT_OWNER"_s));
    ++r;
    sheet.setText(r, colA, u"Vedoucí odboru"_s);
    sheet.setText(r, colB, cellText(answers::contractSheetHead, head, 0, u"FULL_NAME_MANAGER"_s));
    sheet.setText(r, colC, cellText(answers::contractSheetHead, head, 0, u"BUSSINESS_NAME_DEPT_MANAGER"_s));
    ++r;
    // Row 6 stays empty; the parties' heading is on row 7, the column titles on 8 and the first
    // party on 9.
    ++r; // empty

    heading(u"Smluvní strany"_s);
    sheet.setText(r, colA, u"Název"_s);
    sheet.setText(r, colB, u"Adresa"_s);
    sheet.setText(r, colC, u"IČ"_s);
    ++r;
    const platform::ResultTable& parties = data.mdProjectSubj;
    for (int p = 0; p < parties.rowCount(); ++p) {
        sheet.setText(r, colA, cellText(answers::contractSheetParties, parties, p, u"BUSSINESS_NAME"_s));
        sheet.setText(r, colB, cellText(answers::contractSheetParties, parties, p, u"ADDRESS"_s));
        sheet.setText(r, colC, cellText(answers::contractSheetParties, parties, p, u"ICO"_s));
        ++r;
    }
    // With two parties on rows 9 and 10, row 11 is empty and the obligations' heading lands on 12.
    ++r; // empty

    heading(u"Závazky"_s);
    const platform::ResultTable& bonds = data.mdBond;
    const platform::ResultTable noSubjects;
    // An obligation takes four rows, then one per subject but at least one, then an empty one: 6
    // rows with no subject, 8 with three.
    for (int b = 0; b < bonds.rowCount(); ++b) {
        sheet.setText(r, colA, u"Obsah Závazku"_s);
        sheet.setText(r, colB, cellText(answers::contractSheetBonds, bonds, b, u"NAME"_s));
        sheet.merge(r, colB, 1, 3);
        ++r;
        sheet.setText(r, colA, u"Stav závazku"_s);
        sheet.setText(
            r, colB, bondStateName(bondStates, answers::contractSheetBonds.cell(bonds, b, u"ID_STATE"_s)));
        ++r;
        sheet.setText(r, colA, u"Datum plnění"_s);
        sheet.setText(r, colB,
            mdContractDateGetText(answers::contractSheetBonds.cell(bonds, b, u"DATE_FULFILLMENT"_s)));
        sheet.setText(r, colC, cellText(answers::contractSheetBonds, bonds, b, u"TEXT_FULFILLMENT"_s));
        ++r;
        sheet.setText(r, colA, u"Doba trvání"_s);
        sheet.setText(
            r, colB, mdContractDateGetText(answers::contractSheetBonds.cell(bonds, b, u"DATE_DURATION"_s)));
        sheet.setText(r, colC, cellText(answers::contractSheetBonds, bonds, b, u"TEXT_DURATION"_s));
        ++r;
        sheet.setText(r, colA, u"Povinné subjekty"_s);
        // Tables match obligations by position; when there are fewer tables, the remaining
        // obligations use the empty one declared before the loop, which outlives this reference.
        const platform::ResultTable& subjects
            = size_t(b) < data.mdBondSubj.size() ? data.mdBondSubj[size_t(b)] : noSubjects;
        for (int s = 0; s < subjects.rowCount(); ++s) {
            sheet.setText(
                r, colB, cellText(answers::contractSheetBondSubjects, subjects, s, u"BUSSINESS_NAME"_s));
            sheet.setText(r, colC, cellText(answers::contractSheetBondSubjects, subjects, s, u"ADDRESS"_s));
            ++r;
        }
        // The label shares the first subject's row. Without subjects the loop didn't move r, so
        // the label's row is stepped over here.
        if (subjects.rowCount() == 0)
            ++r;
        ++r; // empty
    }
    // Rows count from 0, so including row r takes r + 1 rows. Two parties and no obligations end
    // at r = 13 and give at least 14; the maximum keeps the sheet from shrinking.
    sheet.setRowCount(std::max(sheet.rowCount(), r + 1));
    sheet.recalculate();
    return sheet;
}
