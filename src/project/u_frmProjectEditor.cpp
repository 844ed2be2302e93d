/*
 * Declares the register of a version's editors and the tab that shows it. Adding does not go
 * through a record card: a command opens the contacts picker and sends the chosen person to the
 * server, while removal and export are ordinary register actions. Both changes are offered only
 * while the version is open for editing, which is read from the flags of the card the tab stands
 * on.
 */
#include "project/u_frmProjectEditor.h"

#include "addressbook/u_frmContact.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "server/u_recProjectEditor.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// Both flags are needed, and a context without a card counts as closed. The add command and the
// delete right share this test, so they open and close together.
bool versionOpen(const RightsContext& c)
{
    return c.card && c.card->flag(ProjectFlag::Editable) && c.card->flag(ProjectFlag::CanEditProject);
}

// A person from the contacts becomes an editor of the version; a refused add shows why and the
// picker opens again.
void addEditor(TRegisterView& view)
{
    // The version's key is read once before the loop, so each further attempt adds to the same
    // version.
    TdmAppSession& app = view.dmData()->app();
    const qint64 version = view.dmData()->scopeKey();
    TfrmContact picker(app, &view, true);
    // The loop ends when the picker is cancelled, when it is accepted with no contact selected, or
    // after a successful add. One picker object serves all attempts.
    while (execModal(picker) == QDialog::Accepted && picker.Selected()) {
        const qint64 identity = picker.Selected()->Identity;
        qint64 position = 0;
        // Everything that may throw runs inside the guarded call. When that reports failure, the
        // continue leads back to the picker; position is declared outside because the grid is
        // moved only after success.
        if (!guarded(app, &view, u"actEditorNewExecute"_s, [&] {
                // The bracket lives as long as one attempt and is released on leaving the lambda,
                // also when an exception is thrown.
                TConnectionBracket bracket(app);
                TProjectEditorRecord record;
                record.IDVer = version;
                record.IDAuth = identity;
                const std::unique_ptr<TResultRecord> answer
                    = TdsnProjectEditorClient(bracket.channel())
                          .addRecord(TProjectEditorRecord::ToJSON(&record), u"DEFAULT"_s, true);
                // A missing result is turned into an exception, so it takes the same way as a
                // refusal and the null pointer is never read below.
                if (!answer)
                    throw ERegisterNoAnswer("the server answered the new editor with no result");
                position = answer->Position;
            }))
            continue;
        view.moveTo(position);
        break;
    }
}

Declaration declareProjectEditor()
{
    Declaration d;
    d.name = u"ProjectEditor"_s;
    d.word = u"Editor"_s;
    d.caption = u"Editoři"_s;
    d.proxy = registerProxy<TdsnProjectEditorClient>();
    d.scope = Scope::Version;
    d.scopeColumn = u"ID_VER"_s;
    // New is absent here because the actEditorNew command below does the adding.
    d.actions = Delete | Export;
    d.record = recordClass<TProjectEditorRecord>(&TProjectEditorRecord::ID);
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"FULL_NAME"_s, ColumnType::Text, 120, u"Přijmení a jméno"_s, 150),
        column(u"BUSSINESS_NAME_DEPT"_s, ColumnType::Text, 200, u"Útvar/Odbor"_s, 200),
        column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200, u"Organizace"_s, 200),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_VER"_s, ColumnType::Id, 0, {}, 0, false) };
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    // Copied after the audit columns were appended, so the export has them too. The relabelling
    // below touches only this copy and the grid keeps its own captions.
    d.exportColumns = d.columns;
    for (platform::Column& c : d.exportColumns)
        if (c.name == u"CREATE_TIME"_s || c.name == u"CHANGE_TIME"_s)
            c.label = u"Datum a čas"_s;
    d.icons = { { u"STATE"_s, RowIcon::State } };
    // Export is open to everybody. Delete needs an open version and a current row in state "A"; a
    // row in state "N", for example, gives false, as does any action other than these two.
    d.rights = [](Action action, const RightsContext& c) {
        if (action == Export)
            return true;
        return action == Delete && versionOpen(c) && c.hasRow && c.state == u"A"_s;
    };
    // The name must equal the one used in the toolbar list below, which is how the button and the
    // command are matched.
    d.commands = { { u"actEditorNew"_s, u"Nový editor"_s, u"Přidat editora"_s,
        [](const RightsContext& c) { return versionOpen(c); }, addEditor, false } };
    d.toolbar = { u"actEditorNew"_s, u"actEditorDel"_s, u"|"_s, u"actEditorExport"_s };
    d.captions = { { Delete, { u"Odebrat editora"_s, u"Odebrat editora"_s } },
        { Export, { u"Export"_s, u"Export do XLS"_s } } };
    d.exportName = u"SeznamEditoru"_s;
    d.logNames = { { Operation::InitModule, u"initModule"_s },
        { Operation::GetRecords, u"pgntnProjectEditorGetRecords"_s },
        { Operation::TitleClick, u"dbgProjectEditorTitleBtnClick"_s },
        { Operation::Delete, u"actEditorDelExecute"_s }, { Operation::Export, u"getAllRecordsEditor"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectEditor()
{
    static const Declaration d = declareProjectEditor();
    return d;
}

// The tab adds no behaviour of its own to TRegisterTab. The title matters beyond the window
// itself, since the project card uses a form's window title as the caption of its tab page.
TfrmProjectEditor::TfrmProjectEditor(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TRegisterTab(registers::projectEditor(), app, Owner, ID, IDVer)
{
    setWindowTitle(u"Editoři"_s);
}
