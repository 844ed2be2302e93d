/*
 * Defines the entry cards of a project budget as data: the budget version, its financing sources,
 * their yearly items, the coverage of an item and a department's opinion. Each make function fills
 * a Declaration with columns, fields and callbacks, among them the one that copies a row into its
 * record. Pick callbacks go through the shared billPickers() and change the row only after a
 * choice was made. The public accessors build each declaration on first use and keep it. The last
 * part is a small dialog that asks what a budget copy takes along.
 */
#include "budget/u_dlgProjectBill.h"

#include "app/u_dmApp.h"
#include "budget/u_RecProjectBillApprOO.h"
#include "budget/u_frmCapital.h"
#include "budget/u_recProjectBill.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/MessageBoxes.h"
#include "platform/UserStorage.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_DialogParts.h"
#include "toolkit/u_ModalRunner.h"

#include <QCheckBox>
#include <QDate>
#include <QPushButton>
#include <QVBoxLayout>

using platform::column;
using platform::Column;
using platform::ColumnType;
using platform::DataSet;
using registers::Declaration;
using registers::Field;
using registers::Values;

namespace budget {

namespace {

QString text(const QString& key)
{
    return dmApp ? dmApp->getMess(key) : key;
}

Column id(const QString& name)
{
    return column(name, ColumnType::Id);
}
Column money(const QString& name)
{
    return column(name, ColumnType::Money);
}
// Flags are one-letter texts: the cards write "A" for yes and "N" for no, and the conditions here
// test for "A".
Column flag(const QString& name)
{
    return column(name, ColumnType::Text, 1);
}
// Who created and last changed a row, and when. The source, item and opinion cards splice these in
// between their own columns; no fillRecord here sends them.
std::vector<Column> billAuditColumns()
{
    return { id(u"CREATE_ID_AUTH"_s), column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120),
        column(u"CREATE_TIME"_s, ColumnType::DateTime), id(u"CHANGE_ID_AUTH"_s),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime) };
}
// Takes the left side by value so that several lists can be chained; the operands are spelled out
// as vectors because a braced list cannot stand beside an operator.
std::vector<Column> operator+(std::vector<Column> a, const std::vector<Column>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Field plain(Field::Kind kind, const QString& column, const QString& label)
{
    Field f;
    f.kind = kind;
    f.column = column;
    f.label = label;
    return f;
}
// A missing or unreadable value converts to 0, which the `> 0` checks below reject like the -1 of
// an unset id.
qint64 whole(const Values& value, const QString& column)
{
    return value(column).toLongLong();
}
int thisYear()
{
    return QDate::currentDate().year();
}
Extended amount(const DataSet& row, const QString& column)
{
    return Extended(row.value(column).toDouble());
}

// The card's own state beside the record's columns.
const QString LoadedCalcYes = u"LOADED_CALC_YES"_s; // "A": the proposal is fixed
const QString FirstEdit = u"FIRST_EDIT"_s; // "A": the year is still the card's to set
// The project and version whose actions the coverage card's picker offers; they stay in the row
// and are not copied into the record.
const QString KeptProject = u"KEPT_ID_PROJ"_s;
const QString KeptVersion = u"KEPT_ID_VER"_s;

// The proposal chosen for the version card: refused after its closing time, and, once the
// card's year is set, when its year differs.
bool chooseProposal(DataSet& row, QWidget* dialog)
{
    // An unset picker hook counts as a cancelled choice: false, with the row untouched.
    if (!billPickers().proposal)
        return false;
    const std::optional<TCapitalRecord> chosen = billPickers().proposal(dialog);
    if (!chosen)
        return false;
    if (platform::DateTime::currentDateTime() >= chosen->DeadLineDate) {
        platform::MessageBoxes::warning(text(u"frmProjectBill\\Capital_is_out_of_date"_s));
        return false;
    }
    // A card fixed to 2025 refuses a proposal for 2026, while one with FIRST_EDIT "A" takes over
    // 2026 as its own year.
    if (row.value(FirstEdit).toString() != u"A"_s
        && chosen->BudgetYear != row.value(u"BUDG_YEAR"_s).toInt()) {
        platform::MessageBoxes::warning(text(u"frmProjectBill\\Capital_has_different_year"_s));
        return false;
    }
    // The row is written only after both checks, so a refusal keeps the former proposal.
    // FIRST_EDIT stays as it is, so a new card can still switch to a proposal of another year.
    row.setValue(u"ID_CALC"_s, chosen->ID);
    row.setValue(u"CALC_NAME"_s, chosen->Name);
    row.setValue(u"BUDG_YEAR"_s, chosen->BudgetYear);
    return true;
}

// The budget version card. A proposal can be chosen only while the include box is ticked, and once
// a row was loaded with the box ticked, both the box and the proposal are locked.
Declaration makeBillCard()
{
    using Rec = TProjectBillRecord;
    Declaration d;
    d.name = u"ProjectBill"_s;
    d.word = u"ProjectBill"_s;
    d.dialogCaption = u"Karta rozpočtu"_s;
    d.proxy = registerProxy<TdsnProjectBillClient>();
    d.columns = { id(u"ID"_s), id(u"ID_VER"_s), column(u"VERSION"_s, ColumnType::Integer), id(u"ID_CALC"_s),
        column(u"CALC_NAME"_s, ColumnType::Text, 200), column(u"BUDG_YEAR"_s, ColumnType::Integer),
        flag(u"BUDG_LOCK"_s), flag(u"FIN_REPORT"_s), flag(u"STATE"_s), flag(u"CALC_YES"_s),
        flag(LoadedCalcYes), flag(FirstEdit) };
    // fillRecord casts the record to Rec without a check, so the class named here and the one cast
    // to must be the same; the other cards keep this pairing too.
    d.record = registers::recordClass<Rec>(&Rec::Id);
    Field proposal = plain(Field::Kind::Button, u"CALC_NAME"_s, u"Návrh"_s);
    proposal.idColumn = u"ID_CALC"_s;
    proposal.pickHint = u"Vybrat návrh kapitálového rozpočtu"_s;
    proposal.pick = chooseProposal;
    proposal.enabled = [](const Values& value) {
        return value(u"CALC_YES"_s).toString() == u"A"_s && value(LoadedCalcYes).toString() != u"A"_s;
    };
    Field include = plain(Field::Kind::Check, u"CALC_YES"_s, u"Zahrnout do návrhu kapitálového rozpočtu"_s);
    include.enabled = [](const Values& value) { return value(LoadedCalcYes).toString() != u"A"_s; };
    d.fields = { plain(Field::Kind::ReadOnly, u"BUDG_YEAR"_s, u"Rok"_s),
        plain(Field::Kind::ReadOnly, u"VERSION"_s, u"Verze"_s), proposal, include,
        plain(Field::Kind::Check, u"FIN_REPORT"_s, u"Závěrečná zpráva o projektu"_s) };
    // -1 stands for no id yet and keeps saving blocked if the proposal is to be included but not
    // chosen. The year starts as next year, so in 2025 a new card shows 2026, and a chosen
    // proposal may still change it.
    d.newRow = [](DataSet& row) {
        row.setValue(u"ID_VER"_s, -1);
        row.setValue(u"ID_CALC"_s, -1);
        row.setValue(u"BUDG_LOCK"_s, u"N"_s);
        row.setValue(u"FIN_REPORT"_s, u"N"_s);
        row.setValue(u"CALC_YES"_s, u"N"_s);
        row.setValue(u"BUDG_YEAR"_s, thisYear() + 1);
        row.setValue(FirstEdit, u"A"_s);
        row.setValue(LoadedCalcYes, u"N"_s);
    };
    d.afterLoad = [](DataSet& row) {
        const bool noYear = row.value(u"BUDG_YEAR"_s).toInt() <= 0;
        // A stored row without a year gets next year too and FIRST_EDIT "A", so the proposal may
        // still set it.
        if (noYear)
            row.setValue(u"BUDG_YEAR"_s, thisYear() + 1);
        row.setValue(FirstEdit, noYear ? u"A"_s : u"N"_s);
        // Taken once at loading: ticking the box on the open card changes CALC_YES only, so the
        // user can still untick it before saving.
        row.setValue(LoadedCalcYes, row.value(u"CALC_YES"_s).toString() == u"A"_s ? u"A"_s : u"N"_s);
    };
    // A year is needed in any case, a proposal only when it is to be included: CALC_YES "A" with
    // ID_CALC -1 cannot be saved, "N" with -1 can.
    d.saveEnabled = [](const Values& value) {
        return whole(value, u"BUDG_YEAR"_s) > 0
            && (value(u"CALC_YES"_s).toString() != u"A"_s || whole(value, u"ID_CALC"_s) > 0);
    };
    d.fillRecord = [](wire::Record& record, const DataSet& row) {
        auto& r = static_cast<Rec&>(record);
        r.IdVer = row.value(u"ID_VER"_s).toLongLong();
        r.IDCapital = row.value(u"ID_CALC"_s).toLongLong();
        r.CapitalYes = row.value(u"CALC_YES"_s).toString() == u"A"_s ? u"A"_s : u"N"_s;
        r.FinalReport = row.value(u"FIN_REPORT"_s).toString() == u"A"_s ? u"A"_s : u"N"_s;
        r.BudgetYear = row.value(u"BUDG_YEAR"_s).toInt();
        // The lock has no field on the card and is handed on as the row holds it; the two flags
        // above are reduced to "A" or "N".
        r.Lock = row.value(u"BUDG_LOCK"_s).toString();
    };
    return d;
}

// A chosen source replaces the line's source and donor; its phase must be chosen again.
bool chooseSource(DataSet& row, QWidget* dialog, TSourceKind kind)
{
    if (!billPickers().source)
        return false;
    const std::optional<TFinancialSourceRecord> chosen = billPickers().source(dialog, kind);
    if (!chosen)
        return false;
    putFinancialSource(row, *chosen);
    // Phases are looked up by EXTERNAL_SRC, so the old phase may not fit the new source; -1 keeps
    // saving blocked until one is picked.
    row.setValue(u"ID_PHASE"_s, -1);
    return true;
}

// The financing source card, a row below one budget version (ID_BUDG). One field offers two
// pickers, for external and internal sources, which differ only in the kind passed to
// chooseSource.
Declaration makeSourceCard()
{
    using Rec = TProjectBillSrcRecord;
    Declaration d;
    d.name = u"ProjectBillPolSource"_s;
    d.word = u"BillSource"_s;
    d.dialogCaption = u"Finanční zdroj"_s;
    d.proxy = registerProxy<TdsnProjectBillSrcClient>();
    d.scope = registers::Scope::Master;
    d.scopeColumn = u"ID_BUDG"_s;
    d.columns = std::vector<Column> { id(u"ID"_s), id(u"ID_BUDG"_s), id(u"ID_SRC"_s), id(u"ID_PHASE"_s),
        money(u"COST_REQ"_s), money(u"COST_ACC"_s), money(u"COST_PUMP"_s), money(u"COST_CARE"_s),
        flag(u"STATE"_s) }
        + billAuditColumns()
        + std::vector<Column> { id(u"ID_DON"_s), flag(u"EXTERNAL_SRC"_s),
              column(u"BUDG_YEAR"_s, ColumnType::Integer), id(u"ID_CAT"_s),
              column(u"SOURCE_NAME"_s, ColumnType::Text, 200) };
    d.record = registers::recordClass<Rec>(&Rec::Id);
    Field source = plain(Field::Kind::Button, u"SOURCE_NAME"_s, u"Finanční zdroj"_s);
    source.idColumn = u"ID_SRC"_s;
    source.pickHint = sourceChooserHint(TSourceKind::External);
    source.pick
        = [](DataSet& row, QWidget* dialog) { return chooseSource(row, dialog, TSourceKind::External); };
    source.morePicks = { { sourceChooserHint(TSourceKind::Internal),
        [](DataSet& row, QWidget* dialog) { return chooseSource(row, dialog, TSourceKind::Internal); } } };
    Field category = plain(Field::Kind::Lookup, u"ID_CAT"_s, u"Kategorie"_s);
    category.lookupTable = u"mdProjectBillCat"_s;
    // The category can be set only while the row's id is negative; after that the field is
    // disabled.
    category.enabled = [](const Values& value) { return whole(value, registers::IdColumn) < 0; };
    Field phase = plain(Field::Kind::Lookup, u"ID_PHASE"_s, u"Fáze zajištění zdroje"_s);
    phase.lookupTable = u"mdProjectBillPhase"_s;
    phase.lookupMatch = u"EXTERNAL_SRC"_s;
    d.fields = { source, category, phase };
    d.newRow = [](DataSet& row) {
        for (const QString& c : { u"ID_BUDG"_s, u"ID_SRC"_s, u"ID_DON"_s, u"ID_PHASE"_s })
            row.setValue(c, -1);
        // A category already put in the row is kept; only a missing one becomes -1.
        if (row.value(u"ID_CAT"_s).toLongLong() <= 0)
            row.setValue(u"ID_CAT"_s, -1);
    };
    d.saveEnabled = [](const Values& value) {
        for (const QString& c : { u"ID_SRC"_s, u"ID_DON"_s, u"ID_CAT"_s, u"ID_PHASE"_s })
            if (whole(value, c) <= 0)
                return false;
        return true;
    };
    d.fillRecord = [](wire::Record& record, const DataSet& row) {
        auto& r = static_cast<Rec&>(record);
        r.IDBudg = row.value(u"ID_BUDG"_s).toLongLong();
        r.IDSrc = row.value(u"ID_SRC"_s).toLongLong();
        r.IDPhase = row.value(u"ID_PHASE"_s).toLongLong();
        r.IDCat = row.value(u"ID_CAT"_s).toLongLong();
        r.CostRequired = amount(row, u"COST_REQ"_s);
        r.CostAccepted = amount(row, u"COST_ACC"_s);
        r.CostPumped = amount(row, u"COST_PUMP"_s);
        // The carried amount goes out as 0 whatever COST_CARE holds, unlike on the item and
        // coverage cards.
        r.CostCarried = 0;
    };
    return d;
}

// The yearly item card, a row below one source (ID_SRC). The year is its only field; the amounts
// are not shown but travel through fillRecord, so saving hands back the values the row came with.
Declaration makeItemCard()
{
    using Rec = TProjectBillPolRecord;
    Declaration d;
    d.name = u"ProjectBillPol"_s;
    d.word = u"BillPol"_s;
    d.dialogCaption = u"Karta položky rozpočtu pro rok"_s;
    d.proxy = registerProxy<TdsnProjectBillPolClient>();
    d.scope = registers::Scope::Master;
    d.scopeColumn = u"ID_SRC"_s;
    d.columns = std::vector<Column> { id(u"ID"_s), id(u"ID_BUDG"_s), id(u"ID_PHASE"_s), id(u"ID_CAT"_s),
        id(u"ID_SRC"_s), column(u"POL_YEAR"_s, ColumnType::Integer), money(u"COST_REQ"_s),
        money(u"COST_ACC"_s), money(u"COST_PUMP"_s), money(u"COST_CARE"_s), flag(u"STATE"_s) }
        + billAuditColumns()
        + std::vector<Column> { column(u"BUDG_YEAR"_s, ColumnType::Integer),
              column(u"POL_COUNT"_s, ColumnType::Integer), flag(u"CALC_YES"_s) };
    d.record = registers::recordClass<Rec>(&Rec::Id);
    // The year is not typed: a new item has this year, an item keeps its year (shifts move it).
    d.fields = { plain(Field::Kind::ReadOnly, u"POL_YEAR"_s, u"Rok"_s) };
    d.newRow = [](DataSet& row) {
        row.setValue(u"ID_SRC"_s, -1);
        row.setValue(u"POL_YEAR"_s, thisYear());
    };
    d.saveEnabled = [](const Values& value) { return whole(value, u"POL_YEAR"_s) > 0; };
    d.fillRecord = [](wire::Record& record, const DataSet& row) {
        auto& r = static_cast<Rec&>(record);
        r.IDSrc = row.value(u"ID_SRC"_s).toLongLong();
        r.PolYear = row.value(u"POL_YEAR"_s).toInt();
        r.CostRequired = amount(row, u"COST_REQ"_s);
        r.CostAccepted = amount(row, u"COST_ACC"_s);
        r.CostPumped = amount(row, u"COST_PUMP"_s);
        r.CostCarried = amount(row, u"COST_CARE"_s);
    };
    return d;
}

// The coverage card's last saved values: texts, amounts and the action.
const QStringList CoverTexts { u"COVER_ORJ"_s, u"COVER_PAR"_s, u"COVER_POL"_s, u"ACTION_NAME"_s };
// rememberCover and recallCover both walk these lists and use the column names as storage keys, so
// a column added here is saved and restored without further code.
const QStringList CoverNumbers { u"COST_REQ"_s, u"COST_ACC"_s, u"COST_PUMP"_s, u"COST_CARE"_s };

void rememberCover(const DataSet& row)
{
    try {
        const auto storage = platform::userStorage();
        storage->beginGroup(CoverCardStorage);
        for (const QString& c : CoverTexts)
            storage->setValue(c, row.value(c).toString());
        for (const QString& c : CoverNumbers)
            storage->setValue(c, row.value(c).toDouble());
        storage->setValue(u"ID_ACTION"_s, row.value(u"ID_ACTION"_s).toLongLong());
        storage->endGroup();
    } catch (...) {
        // The card's convenience only; the save stands.
        logCaught(nullptr, u"rememberCover"_s);
    }
}

// Fills the card from the values last saved. A key that was never stored gives an empty text or 0,
// so what the card held is overwritten either way. An exception is logged and gives false, though
// columns set before it stay changed.
bool recallCover(DataSet& row, QWidget*)
{
    try {
        const auto storage = platform::userStorage();
        storage->beginGroup(CoverCardStorage);
        for (const QString& c : CoverTexts)
            row.setValue(c, storage->value(c, QString()).toString());
        for (const QString& c : CoverNumbers)
            row.setValue(c, storage->value(c, 0.0).toDouble());
        row.setValue(u"ID_ACTION"_s, storage->value(u"ID_ACTION"_s, 0).toLongLong());
        storage->endGroup();
        return true;
    } catch (...) {
        logCaught(nullptr, u"recallCover"_s);
        return false;
    }
}

// The coverage card, a row below one item (ID_POL). It sets no saveEnabled condition, so the
// classification may stay empty. After a save rememberCover stores the values, which the
// btnLoadLast button brings back through recallCover.
Declaration makeCoverCard()
{
    using Rec = TProjectBillCovRecord;
    Declaration d;
    d.name = u"ProjectBillCov"_s;
    d.word = u"BillCov"_s;
    d.dialogCaption = u"Karta krytí položky rozpočtu"_s;
    d.proxy = registerProxy<TdsnProjectBillCovClient>();
    d.scope = registers::Scope::Master;
    d.scopeColumn = u"ID_POL"_s;
    d.columns = { id(u"ID"_s), id(u"ID_POL"_s), column(u"COVER_PAR"_s, ColumnType::Text, 10),
        column(u"COVER_POL"_s, ColumnType::Text, 10), money(u"COST_REQ"_s), money(u"COST_ACC"_s),
        money(u"COST_PUMP"_s), money(u"COST_CARE"_s), flag(u"STATE"_s),
        column(u"COVER_ORJ"_s, ColumnType::Text, 10), flag(u"CALC_YES"_s), flag(u"BUDG_CALC_YES"_s),
        id(u"ID_ACTION"_s), column(u"ACTION_NAME"_s, ColumnType::Text, 200), id(KeptProject),
        id(KeptVersion) };
    d.record = registers::recordClass<Rec>(&Rec::Id);
    Field action = plain(Field::Kind::Button, u"ACTION_NAME"_s, u"Akce"_s);
    action.idColumn = u"ID_ACTION"_s;
    action.pickHint = u"Vybrat akci projektu"_s;
    action.clearHint = u"Odebrat akci projektu"_s;
    // Id and name are cleared together; clearing the name alone would leave the record pointing at
    // the removed action.
    action.clears = { u"ID_ACTION"_s, u"ACTION_NAME"_s };
    action.pick = [](DataSet& row, QWidget* dialog) {
        // projectAction starts out empty in billPickers(), so the button changes nothing until a
        // hook is set.
        if (!billPickers().projectAction)
            return false;
        const auto chosen = billPickers().projectAction(
            dialog, row.value(KeptProject).toLongLong(), row.value(KeptVersion).toLongLong());
        if (!chosen)
            return false;
        row.setValue(u"ID_ACTION"_s, chosen->first);
        row.setValue(u"ACTION_NAME"_s, chosen->second);
        return true;
    };
    // External subjects leave the budget classification empty.
    const auto classification = [&](const QString& column, const QString& label) {
        Field f = plain(Field::Kind::Text, column, label);
        f.hint = u"Nevyplňují externí subjekty"_s;
        return f;
    };
    d.fields = { classification(u"COVER_PAR"_s, u"Paragraf"_s), classification(u"COVER_POL"_s, u"Položka"_s),
        classification(u"COVER_ORJ"_s, u"ORJ"_s), plain(Field::Kind::Money, u"COST_REQ"_s, u"Částka"_s),
        plain(Field::Kind::Money, u"COST_CARE"_s, u"Převod"_s),
        plain(Field::Kind::Check, u"CALC_YES"_s, u"Zahrnout částky do návrhu kapitálového rozpočtu"_s),
        action };
    d.dialogButtons
        = { { u"btnLoadLast"_s, u"Předchozí hodnoty"_s, u"Načíst předchozí hodnoty"_s, recallCover } };
    d.newRow = [](DataSet& row) {
        row.setValue(u"ID_POL"_s, -1);
        row.setValue(u"CALC_YES"_s, u"N"_s);
    };
    d.afterSave = rememberCover;
    d.fillRecord = [](wire::Record& record, const DataSet& row) {
        auto& r = static_cast<Rec&>(record);
        r.IDPol = row.value(u"ID_POL"_s).toLongLong();
        r.CoverOrj = row.value(u"COVER_ORJ"_s).toString();
        r.CoverParagraph = row.value(u"COVER_PAR"_s).toString();
        r.CoverPol = row.value(u"COVER_POL"_s).toString();
        r.CostRequired = amount(row, u"COST_REQ"_s);
        r.CostAccepted = amount(row, u"COST_ACC"_s);
        r.CostPumped = amount(row, u"COST_PUMP"_s);
        r.CostCarried = amount(row, u"COST_CARE"_s);
        r.CapitalYes = row.value(u"CALC_YES"_s).toString() == u"A"_s ? u"A"_s : u"N"_s;
        r.IdAction = row.value(u"ID_ACTION"_s).toLongLong();
    };
    return d;
}

// The opinion card takes a description and a verdict, and fillRecord puts only these two in the
// record; the ids and the person's name are loaded as columns but not copied back here. Without a
// verdict the card cannot be saved.
Declaration makeOpinionCard()
{
    using Rec = TProjectBillApprOORecord;
    Declaration d;
    d.name = u"ProjectBillApprOO"_s;
    d.word = u"BillApprOO"_s;
    d.dialogCaption = u"Karta stanoviska odvětvového odboru"_s;
    d.proxy = registerProxy<TdsnProjectBillApprOOClient>();
    d.columns = std::vector<Column> { id(u"ID"_s), id(u"ID_BUDG"_s), id(u"ID_APPR"_s), id(u"ID_AUTH"_s),
        column(u"PERSON_NAME"_s, ColumnType::Text, 120), column(u"APPROACH"_s, ColumnType::Text, 2000) }
        + billAuditColumns()
        + std::vector<Column> { id(u"ID_NOTIF"_s), id(u"ID_VERDICT"_s), column(u"LAST"_s, ColumnType::Text),
              id(u"ID_PROJ"_s), column(u"APPR_NAME"_s, ColumnType::Text, 200), flag(u"APPR_STATE"_s),
              column(u"ACTIVE_VERSION"_s, ColumnType::Integer), column(u"VERSION"_s, ColumnType::Integer) };
    d.record = registers::recordClass<Rec>(&Rec::Id);
    Field verdict = plain(Field::Kind::Lookup, u"ID_VERDICT"_s, u"Stanovisko"_s);
    verdict.lookupTable = u"mdApprOOVerdict"_s;
    d.fields = { plain(Field::Kind::ReadOnly, u"APPR_NAME"_s, u"Název stanoviska"_s),
        plain(Field::Kind::Memo, u"APPROACH"_s, u"Popis"_s), verdict };
    d.saveEnabled = [](const Values& value) { return whole(value, u"ID_VERDICT"_s) > 0; };
    d.fillRecord = [](wire::Record& record, const DataSet& row) {
        auto& r = static_cast<Rec&>(record);
        r.Approach = row.value(u"APPROACH"_s).toString();
        r.IdVerdict = row.value(u"ID_VERDICT"_s).toLongLong();
    };
    return d;
}

} // namespace

// One shared set of hooks, created on the first call and returned by mutable reference, so a
// caller can replace a picker for the whole program. The order is source, proposal, project
// action; the last starts empty.
BillPickers& billPickers()
{
    static BillPickers pickers { chooseFinancialSource,
        [](QWidget* owner) -> std::optional<TCapitalRecord> {
            TfrmCapital picker(owner, true);
            if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
                return std::nullopt;
            const TCapitalRecord& chosen = *picker.Selected();
            // The chosen record is reached through the picker, which ends with this function, so a
            // copy is returned. It carries just the four members chooseProposal reads.
            TCapitalRecord copy;
            copy.ID = chosen.ID;
            copy.Name = chosen.Name;
            copy.BudgetYear = chosen.BudgetYear;
            copy.DeadLineDate = chosen.DeadLineDate;
            return copy;
        },
        {} };
    return pickers;
}

namespace {
// Each card's declaration, made once.
template <Declaration (*make)()> const Declaration& once()
{
    // Each make function gives its own instantiation and thus its own static. The first call
    // builds it, including the proxy registration inside, and C++ guards that first call against
    // concurrent threads.
    static const Declaration d = make();
    return d;
}
} // namespace

const Declaration& billCard()
{
    return once<makeBillCard>();
}

const Declaration& billSourceCard()
{
    return once<makeSourceCard>();
}

const Declaration& billItemCard()
{
    return once<makeItemCard>();
}

const Declaration& billCoverCard()
{
    return once<makeCoverCard>();
}

const Declaration& billOpinionCard()
{
    return once<makeOpinionCard>();
}

} // namespace budget

// Asks what to take along when a budget is copied. The answers are read through CopyPol, CopyCov
// and CopyPrefin, which look at the boxes directly.
TdlgProjectBillCopy::TdlgProjectBillCopy(QWidget* owner)
    : QDialog(owner)
    , m_chbCopyPol(new QCheckBox(u"Kopírovat položky rozpočtu"_s, this))
    , m_chbCopyCov(new QCheckBox(u"Kopírovat položky krytí rozpočtem"_s, this))
    , m_chbCopyPrefin(new QCheckBox(u"Kopírovat položky předfinancování"_s, this))
{
    setObjectName(u"dlgProjectBillCopy"_s);
    setWindowTitle(u"Kopie rozpočtu"_s);
    m_chbCopyPol->setObjectName(u"chbCopyPol"_s);
    m_chbCopyCov->setObjectName(u"chbCopyCov"_s);
    m_chbCopyPrefin->setObjectName(u"chbCopyPrefin"_s);
    // The copy of items and coverage is the only kind offered: shown ticked, not changeable.
    for (QCheckBox* fixed : { m_chbCopyPol, m_chbCopyCov }) {
        fixed->setChecked(true);
        // Blocking the mouse and the focus keeps the boxes from being toggled while they still
        // look active, which disabling them would not.
        fixed->setAttribute(Qt::WA_TransparentForMouseEvents);
        fixed->setFocusPolicy(Qt::NoFocus);
    }
    m_chbCopyPrefin->setChecked(false);
    m_chbCopyPrefin->setVisible(false);
    // Unticking the items would grey out the coverage box. With both boxes fixed, only a
    // setChecked from code can trigger this.
    connect(m_chbCopyPol, &QCheckBox::toggled, m_chbCopyCov, &QCheckBox::setEnabled);
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_chbCopyPol);
    layout->addWidget(m_chbCopyCov);
    layout->addWidget(m_chbCopyPrefin);
    const registers::DialogButtons buttons = registers::addDialogButtons(*this, *layout, u"OK"_s);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TdlgProjectBillCopy::CopyPol() const
{
    return m_chbCopyPol->isChecked();
}

bool TdlgProjectBillCopy::CopyCov() const
{
    // Coverage rows belong to an item, so coverage without items answers false even when its own
    // box is ticked.
    return m_chbCopyPol->isChecked() && m_chbCopyCov->isChecked();
}

bool TdlgProjectBillCopy::CopyPrefin() const
{
    return m_chbCopyPrefin->isChecked();
}
