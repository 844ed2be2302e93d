/*
 * Describes the de minimis items of a project as data and builds the card tab that works from it.
 * declareProjectDemini sets up the grid, the export, the dialog fields and the rule for saving,
 * and projectDemini hands out the one shared result. Because the items belong to the project and
 * not to a version, a write in one tab concerns other cards too. The tab therefore adds a hook to
 * its own copy of the declaration, which announces the write through the change notifier.
 */
#include "projectinfo/u_frmProjectDemini.h"

#include "app/u_ChangeNotifier.h"
#include "app/u_dmApp.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_RecProjectDemini.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// New, edit, delete and renew need a version open to changes, a de minimis project and the
// project's (or its de minimis) edit right.
bool mayChange(const RightsContext& c)
{
    // The order matters: c.card is dereferenced only after cardEditRight has passed.
    return cardEditRight(c, ProjectFlag::CanEditProjectDeMinimis)
        && c.card->flag(ProjectFlag::DeMinimsEnable);
}

// Missing, null, zero and negative values all fail: 0.01 passes, 0 does not. Text that is not a
// number converts to 0 and fails too.
bool positive(const Values& value, const QString& column)
{
    const QVariant v = value(column);
    return v.isValid() && !v.isNull() && v.toDouble() > 0;
}

// Takes the column by value and returns the changed copy, so a format can be added inside a column
// list.
platform::Column withFormat(platform::Column c, const QString& format)
{
    c.displayFormat = format;
    return c;
}

Declaration declareProjectDemini()
{
    using T = TProjectDeminiRecord;
    // Used for the koruna amount and for the exchange rate, in the grid and in the export. The
    // euro amount has a format of its own, without a currency sign.
    const QString currency = u"#,##0.00 Kč"_s;
    Declaration d;
    d.name = u"ProjectDemini"_s;
    d.word = u"Demini"_s;
    d.caption = u"De minimis"_s;
    d.dialogCaption = u"Karta položky De minimis"_s;
    d.proxy = registerProxy<TdsnProjectDeminiClient>();
    // The items belong to the project, whichever version's card shows them.
    d.scope = Scope::Project;
    // The hidden ID_PROJ field further down carries the same id in the record, so a new item is
    // tied to the project, not to the version.
    d.scopeColumn = u"ID_PROJ"_s;
    d.actions = New | Edit | Delete | Renew | Export;
    d.record = recordClass<T>(&T::Id);
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"DEM_GRANT_DATE"_s, ColumnType::DateTime, 0, u"Datum poskytnutí"_s, 110),
        withFormat(column(u"DEM_GRANT_EU"_s, ColumnType::Money, 0, u"EUR"_s, 110), u"0.00"_s),
        withFormat(
            column(u"DEM_GRANT_EXCH"_s, ColumnType::Money, 0, u"Směnný kurz CZK/EUR"_s, 130), currency),
        withFormat(column(u"DEM_GRANT_CZK"_s, ColumnType::Money, 0, u"CZK"_s, 130), currency),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false) };
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    // The export keeps the table's own order and titles.
    d.exportColumns = {
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"DEM_GRANT_DATE"_s, ColumnType::DateTime, 0, u"Datum přidělení podpory"_s),
        withFormat(column(u"DEM_GRANT_CZK"_s, ColumnType::Money, 0, u"Výše v CZK"_s), currency),
        withFormat(column(u"DEM_GRANT_EU"_s, ColumnType::Money, 0, u"Výše v EUR"_s), u"0.00"_s),
        withFormat(column(u"DEM_GRANT_EXCH"_s, ColumnType::Money, 0, u"Směnný kurz"_s), currency),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 0, false),
    };
    // The audit columns of the export come from a function other than the grid's, so a change to
    // one list does not reach the other.
    for (const platform::Column& c : auditExportColumns())
        d.exportColumns.push_back(c);
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // mayChange looks at the card alone, never at the selected row.
    d.rights = gatedRights(mayChange);
    // The three amounts are entered as they stand: none is worked out from the others.
    d.fields = { field<T>(Field::Kind::Date, u"DEM_GRANT_DATE"_s, u"Datum přidělení podpory"_s, &T::GrantDate)
                     .mandatory(),
        field<T>(Field::Kind::Money, u"DEM_GRANT_CZK"_s, u"CZK"_s, &T::GrantCZK).mandatory(),
        field<T>(Field::Kind::Money, u"DEM_GRANT_EXCH"_s, u"Kurz CZK/EUR"_s, &T::GrantExch).mandatory(),
        field<T>(Field::Kind::Money, u"DEM_GRANT_EU"_s, u"EUR"_s, &T::GrantEU).mandatory(),
        field<T>(Field::Kind::Hidden, u"ID_PROJ"_s, {}, &T::IdProj) };
    // Must run after d.fields is filled. It marks the three money fields and leaves the date and
    // the hidden id unmarked, and a money field added later is covered without further work.
    for (Field& f : d.fields)
        f.positive = f.kind == Field::Kind::Money;
    // Saving needs a date and three amounts above zero. With CZK 25000, EUR 1000 and rate 25 it is
    // allowed; with EUR 0 it is not. The amounts are not compared with each other, so CZK 30000
    // with the same two others passes as well. A date whose msecs() is 0 counts as not filled in.
    d.saveEnabled = [](const Values& value) {
        const QVariant date = value(u"DEM_GRANT_DATE"_s);
        return date.isValid() && !date.isNull() && date.value<platform::DateTime>().msecs() > 0
            && positive(value, u"DEM_GRANT_CZK"_s) && positive(value, u"DEM_GRANT_EU"_s)
            && positive(value, u"DEM_GRANT_EXCH"_s);
    };
    d.newOnEmptyDoubleClick = true;
    d.toolbar = { u"actDeminiNew"_s, u"actDeminiEdit"_s, u"actDeminiDel"_s, u"|"_s, u"actDeminiRenew"_s,
        u"|"_s, u"actDeminiExport"_s };
    d.captions = { { New, { u"Nový záznam"_s, u"Nová položka poskytnutí podpory"_s } },
        { Edit, { u"Editace záznamu"_s, u"Editace položky veřejné podpory"_s } },
        { Delete, { u"Smazat záznam"_s, u"Smazat položku veřejné podpory"_s } },
        { Renew, { u"Obnovit záznam"_s, u"Obnovit položku z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.deleteQuestion = u"frmProjectDemini\\Delete_Field"_s;
    d.renewQuestion = u"frmProjectDemini\\UnDelete_Field"_s;
    d.exportName = u"SeznamVerejnaPodpora"_s;
    d.logNames = { { Operation::InitModule, u"initModule"_s },
        { Operation::GetRecords, u"pgDeminiGetRecords"_s },
        { Operation::TitleClick, u"dbgDeminiTitleBtnClick"_s }, { Operation::New, u"actDeminiNewExecute"_s },
        { Operation::Edit, u"actDeminiEditExecute"_s }, { Operation::Delete, u"actDeminiDelExecute"_s },
        { Operation::Renew, u"actDeminiRenewExecute"_s }, { Operation::Export, u"getAllRecordsDemini"_s } };
    return d;
}

} // namespace

// Built on the first call and kept until the program ends. Tabs copy it, so a hook set by one tab
// does not reach another.
const Declaration& registers::projectDemini()
{
    static const Declaration d = declareProjectDemini();
    return d;
}

// The copy of the declaration is the first base, so it is complete before TRegisterTab is given a
// reference to it.
TfrmProjectDemini::TfrmProjectDemini(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TDeminiDeclaration { registers::projectDemini() }
    , TRegisterTab(declaration, app, Owner, ID, IDVer)
{
    setWindowTitle(u"De minimis"_s);
    // The hook captures this tab, so it may live only in the tab's own copy; in the shared
    // declaration it would outlast the tab.
    declaration.afterWrite = [this](TChangeNotifier& changes) { announceToOtherVersions(changes, *this); };
}

// Sends the version along with the project, so that a receiver can tell the card that made the
// change from the project's other cards. Nothing is reloaded here; that is left to whoever is
// connected to the signal.
void announceToOtherVersions(TChangeNotifier& changes, const TProjectDetailForm& tab)
{
    emit changes.projectChanged(tab.IDProject(), tab.IDVersion());
}
