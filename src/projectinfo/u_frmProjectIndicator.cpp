/*
 * Describes the monitoring indicator register as one Declaration, which the tab type in the header
 * is instantiated over. Compared with a plain list of columns and fields it adds a prefilled
 * deadline for new rows, its own pager captions and its own delete and renew questions. Rights are
 * not spelled out per action here: editor supplies the card's condition and gatedRights builds the
 * rule from it. The value is built on the first call of projectIndicator and shared, unchanged,
 * from then on.
 */
#include "projectinfo/u_frmProjectIndicator.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectIndicatorRec = TProjectIndicatorRecord;

// Passed as a function to gatedRights below, so its signature has to stay a plain test of the
// context. It ties changes to the card's CanEditProjectIndicator flag.
bool editor(const RightsContext& c)
{
    return cardEditRight(c, ProjectFlag::CanEditProjectIndicator);
}

Declaration declareProjectIndicator()
{
    Declaration d;
    d.name = u"ProjectIndicator"_s;
    d.word = u"Indicator"_s;
    d.caption = u"Monitorovací indikátory"_s;
    d.dialogCaption = u"Karta monitorovacího indikátoru"_s;
    d.proxy = registerProxy<TdsnProjectIndicatorClient>();
    // Rows belong to one version of the project, so ID_VER is the scope column, a column of the
    // grid and a hidden field of the dialog.
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // The tab works with whatever filter and order the server holds for its store.
    d.resetOnOpen = false;
    d.actions = New | Edit | Delete | Renew | Export;
    d.record = recordClass<ProjectIndicatorRec>(&ProjectIndicatorRec::ID);
    // Both values are text of up to 100 characters, not numbers, so sorting or comparing them
    // numerically cannot be taken for granted: as text, "10" comes before "9".
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název"_s, 200),
        column(u"CODE"_s, ColumnType::Text, 100, u"Kód"_s, 100),
        column(u"DEADLINE_TIME"_s, ColumnType::DateTime, 0, u"Termín hodnocení"_s, 100),
        column(u"VALUE_REQ"_s, ColumnType::Text, 100, u"Hodnota požadovaná"_s, 187),
        column(u"VALUE_FILL"_s, ColumnType::Text, 100, u"Hondota plněná"_s, 200),
        column(u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 100),
        column(u"CREATE_TIME"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 100),
        column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 100),
        column(u"CHANGE_TIME"_s, ColumnType::DateTime, 0, u"Změněno dne"_s, 100),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CREATE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"CHANGE_ID_AUTH"_s, ColumnType::Id, 0, {}, 0, false) };
    // Must follow the assignment of d.columns, which it reads. Headings may differ from the grid,
    // VALUE_FILL going out as "Plnění", and the four id columns are listed with an empty heading.
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"ID"_s, {} }, { u"ID_VER"_s, {} }, { u"NAME"_s, u"Název indikátoru"_s }, { u"CODE"_s, u"Kód"_s },
            { u"VALUE_REQ"_s, u"Hodnota požadovaná"_s }, { u"VALUE_FILL"_s, u"Plnění"_s },
            { u"CREATE_ID_AUTH"_s, {} }, { u"CREATE_PERSON_NAME"_s, u"Založil"_s },
            { u"CREATE_TIME"_s, u"Datum a čas"_s }, { u"CHANGE_ID_AUTH"_s, {} },
            { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s }, { u"CHANGE_TIME"_s, u"Datum a čas"_s },
            { u"DEADLINE_TIME"_s, u"Termín hodnocení"_s }, { u"STATE"_s, u"<>"_s } });
    d.icons = { { u"STATE"_s, RowIcon::State } };

    // The required and filled values are free text in the dialog too, so an entry such as "10 %"
    // fits. Both are made mandatory where they join d.fields.
    Field required = field<ProjectIndicatorRec>(
        Field::Kind::Text, u"VALUE_REQ"_s, u"Požadovaná"_s, &ProjectIndicatorRec::ValueRquired);
    Field filled = field<ProjectIndicatorRec>(
        Field::Kind::Text, u"VALUE_FILL"_s, u"Plnění"_s, &ProjectIndicatorRec::ValueFilled);
    // Only CODE may be left empty among the fields the user sees; ID_VER is hidden and has no
    // caption.
    d.fields
        = { field<ProjectIndicatorRec>(Field::Kind::Text, u"NAME"_s, u"Název"_s, &ProjectIndicatorRec::Name)
                  .mandatory(),
              field<ProjectIndicatorRec>(Field::Kind::Text, u"CODE"_s, u"Kód"_s, &ProjectIndicatorRec::Code),
              required.mandatory(), filled.mandatory(),
              field<ProjectIndicatorRec>(
                  Field::Kind::Date, u"DEADLINE_TIME"_s, u"Termín plnění"_s, &ProjectIndicatorRec::DeadLine)
                  .mandatory(),
              field<ProjectIndicatorRec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &ProjectIndicatorRec::IDVer) };
    // Fills the mandatory deadline of a new row with the present moment, so the dialog opens with
    // a valid date. Left untouched, that moment is what gets saved as the deadline.
    d.newRow = [](platform::DataSet& row) {
        row.setValue(u"DEADLINE_TIME"_s, QVariant::fromValue(platform::DateTime::currentDateTime()));
    };
    // The function itself is handed over, not its result, so the card's flag can be tested for the
    // context at hand and not once at start.
    d.rights = gatedRights(editor);
    d.toolbar = { u"actIndicatorNew"_s, u"actIndicatorEdit"_s, u"actIndicatorDel"_s, u"|"_s,
        u"actIndicatorRenew"_s, u"|"_s, u"actIndicatorExport"_s };
    // This is a copy, so the toolbar has to be complete by now; an entry added to it further down
    // would not reach the popup menu.
    d.popup = d.toolbar;
    // An entry has the form name=text: the label lbActualPage gets the caption "Stránek".
    d.pagerCaptions = { u"lbActualPage=Stránek"_s };
    d.pagerRecordCount = false;
    d.captions = { { New, { u"Nový indikátor"_s, u"Založit nový indikátor"_s } },
        { Edit, { u"Editace indikátoru"_s, u"Editace indikátoru projektu"_s } },
        { Delete, { u"Smazat indikátor"_s, u"Smazat indikátor projektu"_s } },
        { Renew, { u"Obnovit indikátor"_s, u"Obnovit indikátor z archivu"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    // These are message keys, not texts. The doubled backslash is one character in the string,
    // parting the section from the message name.
    d.deleteQuestion = u"frmProjectIndicator\\Delete_Indicator"_s;
    d.renewQuestion = u"frmProjectIndicator\\UnDelete_Indicator"_s;
    d.exportName = u"SeznamMonitorovacichIndikatoru"_s;
    // A failed sort is logged (and a server's refusal shown), never swallowed.
    d.logNames = { { Operation::GetRecords, u"pgntnProjectIndicatorGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectIndicatorTitleBtnClick"_s },
        { Operation::SetOrder, u"IndicatorSetOrder"_s }, { Operation::New, u"actInidNewExecute"_s },
        { Operation::Edit, u"actInidEditExecute"_s }, { Operation::Delete, u"actinidDelExecute"_s },
        { Operation::Renew, u"actIndiRenewExecute"_s }, { Operation::Export, u"getAllRecordsInidcator"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectIndicator()
{
    // Built once, on first use, and const afterwards: a tab that needs different behaviour has to
    // change a copy of its own.
    static const Declaration d = declareProjectIndicator();
    return d;
}
