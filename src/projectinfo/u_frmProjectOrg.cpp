/*
 * Describes the register of a project's identifiers and adds what a plain declaration cannot hold:
 * a length check, a save that may first ask the economic system, and a notice to other versions.
 * The shared declaration is built once; each tab copies it and hangs its own hooks on the copy,
 * because they need the session or the tab itself. An entry passes validate first, and
 * saveProjectOrg then confirms it if required and writes it.
 */
#include "projectinfo/u_frmProjectOrg.h"

#include "app/u_dmAppSession.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/ServerError.h"
#include "projectinfo/u_frmProjectDemini.h"
#include "server/u_RecProjectOrg.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_DialogParts.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// Serves as both limits: the dialog accepts at most this many characters and identifierTooShort
// refuses fewer, so an identifier has exactly 13.
constexpr int IdentifierLength = 13;

bool orgMayChange(const RightsContext& c)
{
    return cardEditRight(c, ProjectFlag::CanEditProjectOrg);
}

Declaration declareProjectOrg()
{
    using T = TProjectOrgRecord;
    Declaration d;
    d.name = u"ProjectOrg"_s;
    d.word = u"Org"_s;
    d.caption = u"Identifikátory"_s;
    d.dialogCaption = u"Karta identifikátoru"_s;
    d.proxy = registerProxy<TdsnProjectOrgClient>();
    // The identifiers belong to the project, whichever version's card shows them.
    d.scope = Scope::Project;
    // The scope column has to match the project scope, hence ID_PROJ here and as the hidden field,
    // where a version's register would use ID_VER.
    d.scopeColumn = u"ID_PROJ"_s;
    d.actions = New | Edit | Delete | Renew | Export;
    d.record = recordClass<T>(&T::Id);
    d.columns = { column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18),
        column(u"ORG"_s, ColumnType::Text, 20, u"Identifikátor"_s, 150),
        column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false) };
    // The shared audit columns go after the register's own, so STATE and ORG stay at the left of
    // the grid.
    for (const platform::Column& c : auditGridColumns())
        d.columns.push_back(c);
    // Written out in full, not derived from d.columns, so a column added to the grid does not
    // appear in the export by itself.
    d.exportColumns = { column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ID_PROJ"_s, ColumnType::Id, 0, {}, 0, false),
        column(u"ORG"_s, ColumnType::Text, 20, u"Identifikátor"_s),
        column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 0, false) };
    for (const platform::Column& c : auditExportColumns())
        d.exportColumns.push_back(c);
    d.icons = { { u"STATE"_s, RowIcon::State } };
    d.rights = gatedRights(orgMayChange);
    // The length limit is set before the field is copied into d.fields; set later, it would miss
    // the copy. It caps typing only, and the minimum is left to the validate hook.
    Field org = field<T>(Field::Kind::Text, u"ORG"_s, u"ORG"_s, &T::Org).mandatory();
    org.maxLength = IdentifierLength;
    d.fields = { org, field<T>(Field::Kind::Hidden, u"ID_PROJ"_s, {}, &T::IdProj) };
    d.requiredBackground = RequiredBackground;
    d.toolbar = { u"actOrgNew"_s, u"actOrgEdit"_s, u"actOrgDel"_s, u"|"_s, u"actOrgRenew"_s, u"|"_s,
        u"actOrgExport"_s };
    d.captions = {
        { New, { u"Přiřadit identifikátor"_s, u"Přiřadit identifikátor projektu z externího systému"_s } },
        { Edit, { u"Editovat identifikátor"_s, u"Editovat identifikátor projektu externího systému"_s } },
        { Delete,
            { u"Odebrat identifikátor"_s, u"Smazat/archivovat identifikátor projektu externího systému"_s } },
        { Renew,
            { u"Obnovit identifikátor"_s, u"Obnovit identifikátor projektu externího systému z archivu"_s } },
        { Export, { u"Export"_s, u"Export dat do XLS"_s } }
    };
    // Message keys in the same section\name form that getMess takes in the constructor below.
    d.deleteQuestion = u"frmProjectOrg\\Delete_Org"_s;
    d.renewQuestion = u"frmProjectOrg\\UnDelete_Org"_s;
    d.exportName = u"SeznamIdentifikatoru"_s;
    d.countFailure = CountFailure::ServerErrorAsZero;
    d.logNames = { { Operation::GetRecords, u"pgOrgGetRecords"_s },
        { Operation::TitleClick, u"dbgOrgTitleBtnClick"_s }, { Operation::New, u"actOrgAddExecute"_s },
        { Operation::Edit, u"actOrgEditExecute"_s }, { Operation::Delete, u"actOrgDelExecute"_s },
        { Operation::Renew, u"actOrgRenewExecute"_s }, { Operation::Export, u"getAllRecordsOrg"_s } };
    return d;
}

} // namespace

const Declaration& registers::projectOrg()
{
    static const Declaration d = declareProjectOrg();
    return d;
}

// Blanks at the ends do not count: 12 digits with a leading space fill all 13 places, yet trim to
// 12 and are refused. Empty text is too short as well.
bool identifierTooShort(const QString& org)
{
    return org.trimmed().size() < IdentifierLength;
}

// Confirms the identifier first when check is set, then adds or updates the record. A refusal
// throws before either write, so nothing is stored. The result belongs to the caller.
std::unique_ptr<TResultRecord> saveProjectOrg(platform::ServerChannel& channel, bool check, bool add,
    const wire::Json& record, const QString& store, bool getPosition)
{
    TdsnProjectOrgClient proxy(channel);
    if (check) {
        // The keys are the record's member names, IdProj and Org, not the column names ID_PROJ and
        // ORG. A missing key falls back to 0 or an empty string, which is then what testOrg is
        // asked about.
        const wire::Json& fields = record.at("fields");
        const qint64 project = fields.value("IdProj", qint64(0));
        const QString org = QString::fromStdString(fields.value("Org", std::string()));
        // A refusal should come as an error; a plain "no" stops the save all the same.
        if (!proxy.testOrg(project, org))
            throw platform::ServerError(platform::ServerError::Unspecified,
                u"Ekonomický systém: Identifikátor %1 nebyl ekonomickým systémem potvrzen."_s.arg(org));
    }
    return add ? proxy.addRecord(record, store, getPosition) : proxy.updRecord(record, store, getPosition);
}

// The base holding the declaration must be constructed before TRegisterTab, which is given it. The
// order of the bases in the class decides that, not the order written here. The copy lets the
// hooks below differ per tab while the shared declaration stays untouched.
TfrmProjectOrg::TfrmProjectOrg(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TOrgDeclaration { registers::projectOrg() }
    , TRegisterTab(declaration, app, Owner, ID, IDVer)
{
    setWindowTitle(u"Identifikátory"_s);
    // Returning nullopt lets the row pass; otherwise the result names the field at fault and the
    // message. The session is captured by reference, so it has to outlive the tab.
    declaration.validate = [&app](const platform::DataSet& row) -> std::optional<Invalid> {
        if (identifierTooShort(row.value(u"ORG"_s).toString()))
            return Invalid { u"ORG"_s, app.getMess(u"frmProjectOrg\\Invalid_length"_s) };
        return std::nullopt;
    };
    // EconomyEnabled is asked at each save, not when the tab opens, so a change of the setting
    // applies to the next save.
    declaration.calls.save = [&app](platform::ServerChannel& channel, bool add, const wire::Json& record,
                                 const QString& store, bool getPosition) {
        return saveProjectOrg(channel, app.EconomyEnabled(), add, record, store, getPosition);
    };
    // Identifiers belong to the project, so cards of its other versions show the same rows and
    // have to learn of a write. Capturing this is sound only because the declaration is part of
    // the tab and ends with it; a copy kept elsewhere would not be.
    declaration.afterWrite = [this](TChangeNotifier& changes) { announceToOtherVersions(changes, *this); };
}
