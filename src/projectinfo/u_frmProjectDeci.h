#pragma once

#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_frmRegister.h"

class TdmAppSession;
namespace platform {
class ServerChannel;
}

namespace registers {
// The resolutions of a project version.
const Declaration& projectDeci();
} // namespace registers

namespace projectinfo {
struct TDeciDeclaration {
    registers::Declaration declaration;
};
} // namespace projectinfo

// The card tab "Usnesení", with the import from the register of resolutions while its interface
// is on.
class TfrmProjectDeci : private projectinfo::TDeciDeclaration, public TRegisterTab {
public:
    TfrmProjectDeci(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
};

// Has the server import the version's resolutions for the project's textual number: true when it
// did (Position 0 or more); a negative Position or no answer at all means nothing was imported.
bool importDecisions(platform::ServerChannel& channel, qint64 versionId, const QString& projectNumber);
