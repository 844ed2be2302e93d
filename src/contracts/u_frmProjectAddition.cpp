/*
 * Describes the addenda of a contract version, their card and their picker as one Declaration
 * value. The columns say what a row holds, the fields tie the same column names to members of the
 * record, and the rights, captions and log names hang on the declared actions. Strings are what
 * links these parts, so a column or action name has to be spelled alike in each of them. The
 * accessor at the end builds the value on first use and hands out a reference to it.
 */
#include "contracts/u_frmProjectAddition.h"

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_DialogParts.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

using ProjectAdditionRec = TProjectAdditionRecord;

Declaration declareProjectAddition()
{
    Declaration d;
    d.name = u"ProjectAddition"_s;
    // The word sits inside the action names: "Addition" gives actAdditionNew, actAdditionEdit and
    // actAdditionDel, which the toolbar and the popup spell out again.
    d.word = u"Addition"_s;
    d.caption = u"Dodatky"_s;
    d.dialogCaption = u"Karta dodatku"_s;
    d.windowSize = QSize(916, 610);
    d.proxy = registerProxy<TdsnProjectAdditionClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    d.actions = New | Edit | Delete | Export | Select;
    d.record = recordClass<ProjectAdditionRec>(&ProjectAdditionRec::ID);
    d.reloadsCard = true;
    d.newOnEmptyDoubleClick = true;
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"NAME"_s, ColumnType::Text, 200, u"Název dodatku"_s, 200),
        column(u"ADD_NUM"_s, ColumnType::Text, 2000, u"Číslo dodatku"_s, 100),
        column(u"ADD_DATE"_s, ColumnType::DateTime, 0, u"Dodatek ze dne"_s, 100),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false) };
    // The audit columns have to be in before exportColumnsOf reads d.columns: the export names
    // CREATE_TIME and others that the literal above does not hold.
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    d.exportColumns = exportColumnsOf(d.columns,
        { { u"ID"_s, {} }, { u"ID_VER"_s, {} }, { u"NAME"_s, u"Název"_s }, { u"ADD_NUM"_s, u"Číslo"_s },
            { u"ADD_DATE"_s, u"Datum"_s }, { u"STATE"_s, u"Stav"_s }, { u"CREATE_ID_AUTH"_s, {} },
            { u"CREATE_PERSON_NAME"_s, u"Vytvořil"_s }, { u"CREATE_TIME"_s, u"Vytvořeno"_s },
            { u"CHANGE_ID_AUTH"_s, {} }, { u"CHANGE_PERSON_NAME"_s, u"Změnil"_s },
            { u"CHANGE_TIME"_s, u"Změněno"_s } });
    d.icons = { { u"STATE"_s, RowIcon::State } };

    using K = Field::Kind;
    d.requiredBackground = RequiredBackground;
    d.fields = { field<ProjectAdditionRec>(K::Text, u"NAME"_s, u"Název dodatku"_s, &ProjectAdditionRec::Name)
                     .mandatory(),
        field<ProjectAdditionRec>(
            K::Text, u"ADD_NUM"_s, u"Číslo dodatku"_s, &ProjectAdditionRec::AdditionNum),
        field<ProjectAdditionRec>(K::Date, u"ADD_DATE"_s, u"Ze dne"_s, &ProjectAdditionRec::AdditionDate),
        field<ProjectAdditionRec>(K::Hidden, u"ID_VER"_s, {}, &ProjectAdditionRec::IDVer) };
    // The picked row is copied into a record of its own, which the caller then owns, so the choice
    // does not hang on the list staying on that row. State and audit data are not copied.
    d.pick = [](const platform::DataSet& row) {
        auto r = std::make_unique<ProjectAdditionRec>();
        r->ID = row.value(u"ID"_s).toLongLong();
        r->IDVer = row.value(u"ID_VER"_s).toLongLong();
        r->Name = row.value(u"NAME"_s).toString();
        r->AdditionNum = row.value(u"ADD_NUM"_s).toString();
        r->AdditionDate = row.value(u"ADD_DATE"_s).value<platform::DateTime>();
        return std::unique_ptr<wire::Record>(std::move(r));
    };
    d.rights = teamRowRights;
    d.toolbar = { u"actAdditionNew"_s, u"actAdditionEdit"_s, u"actAdditionDel"_s, u"|"_s,
        u"actAdditionExport"_s, u"actSelect"_s };
    d.popup
        = { u"actAdditionNew"_s, u"actAdditionEdit"_s, u"actAdditionDel"_s, u"|"_s, u"actAdditionExport"_s };
    d.captions = { { New, { u"Nový dodatek"_s, u"Přidat nový dodatek"_s } },
        { Edit, { u"Editovat dodatek"_s, u"Editovat dodatek"_s } },
        { Delete, { u"Smazat dodatek"_s, u"Odebrat dodatek"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } }, { Select, { u"Vybrat záznam"_s, u"Vybrat"_s } } };
    d.exportName = u"SeznamDodatku"_s;
    // Export and SetOrder do not follow the act...Execute pattern of the first three, so a search
    // by action name misses them.
    d.logNames = { { Operation::New, u"actAdditionNewExecute"_s },
        { Operation::Edit, u"actAdditionEditExecute"_s }, { Operation::Delete, u"actAdditionDelExecute"_s },
        { Operation::Export, u"getAllRecords"_s }, { Operation::SetOrder, u"AdditionSetOrder"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectAddition()
{
    // A local static is built once, by the first call, and lives to the end of the program, so
    // callers may keep the reference.
    static const Declaration d = declareProjectAddition();
    return d;
}
