#pragma once

#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"

#include <functional>

namespace appserver {

// Who may write a row of a version, from the rights on its version; `own`: the user created the
// row (false on add).
using RowAccess = std::function<void(const VersionRights&, const WriteRequest&, bool own)>;

// Rows of a project version (editors, actions): stamped and audited on their version, archived and
// never renewed. The right is asked before anything is written, on the version the record names
// for an add and on the row's own version otherwise, which the row keeps. `rules` are the
// module's own, asked after the write.
void versionRows(Module& m, const QString& what, RowAccess access,
    std::function<void(QSqlDatabase&, const WriteRequest&)> rules);

} // namespace appserver
