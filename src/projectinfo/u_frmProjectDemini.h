#pragma once

#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_frmRegister.h"

class TChangeNotifier;
class TdmAppSession;

namespace registers {
// The de minimis items of a project, shown on every version's card.
const Declaration& projectDemini();
} // namespace registers

namespace projectinfo {
// The declaration a tab works with: the register's, with the tab's own hook after writes.
struct TDeminiDeclaration {
    registers::Declaration declaration;
};
} // namespace projectinfo

// The card tab "De minimis". After a write the cards of the same project's other versions
// reload, since they show the same items.
// No Q_OBJECT: the declaration must come first among the bases, and the tab adds no signals.
class TfrmProjectDemini : private projectinfo::TDeminiDeclaration, public TRegisterTab {
public:
    TfrmProjectDemini(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
};

// A write to what belongs to the project, not to one version: the first open card of another
// version of the project reloads.
void announceToOtherVersions(TChangeNotifier& changes, const TProjectDetailForm& tab);
