/*
 * Asks the server for the de minimis rows of the DEFAULT project list inside one connection
 * bracket, turns them into a sheet with deminiSheet and passes that to TfrmXLSReport::exportSheet.
 * A failed read ends the run before a sheet exists: a server error is logged and shown, another
 * exception is only logged.
 */
#include "projectinfo/u_frmXLSRepDemini.h"

#include "app/u_dmAppSession.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "projectinfo/u_DeminiSheet.h"
#include "server/u_ServerClass.h"
#include "server/u_globalFunctions.h"

using namespace Qt::StringLiterals;

TfrmXLSRepDemini::TfrmXLSRepDemini(TdmAppSession& app, QObject* Owner)
    : QObject(Owner)
    , m_app(app)
{
    setObjectName(u"frmXLSRepDemini"_s);
}

void TfrmXLSRepDemini::Execute()
{
    // Declared outside the try block, so the wait cursor and the bracket are gone before the sheet
    // is exported.
    platform::ResultTable items;
    try {
        const platform::WaitCursor wait;
        TConnectionBracket bracket(m_app);
        items = TdsnProjectClient(bracket.channel()).getProjectListDemini(u"DEFAULT"_s);
        bracket.stop();
    } catch (const platform::ServerError& e) {
        m_app.AddToLogAnswerDetail(this, u"Execute"_s, e);
        platform::MessageBoxes::error(stripErrorPrefix(e.message()));
        return;
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, u"Execute"_s, QString::fromUtf8(e.what()));
        return;
    }
    const platform::Sheet sheet = deminiSheet(items);
    TfrmXLSReport::exportSheet(this, u"Execute"_s, u"SestavaDeMinimis"_s, sheet);
}
