#pragma once

#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_frmRegister.h"

class TdmAppSession;

namespace registers {
// The identifiers of a project in the economy system, shown on every version's card.
const Declaration& projectOrg();
} // namespace registers

namespace projectinfo {
struct TOrgDeclaration {
    registers::Declaration declaration;
};
} // namespace projectinfo

// The card tab "Identifikátory". The card has the server check each identifier while the economy
// interface is on; after a write the cards of the project's other versions reload.
class TfrmProjectOrg : private projectinfo::TOrgDeclaration, public TRegisterTab {
public:
    TfrmProjectOrg(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
};

// An identifier the card refuses before the server sees it: shorter than 13 characters once the
// blanks at its ends are left out (the field takes 13 at most).
bool identifierTooShort(const QString& org);

// The save of an identifier: while `check` holds, testOrg first, and a refusal (an error, or a
// false answer) stops it before anything is written; then addRecord or updRecord.
std::unique_ptr<TResultRecord> saveProjectOrg(platform::ServerChannel& channel, bool check, bool add,
    const wire::Json& record, const QString& store, bool getPosition);
