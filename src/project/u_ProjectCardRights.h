#pragma once

#include "app/u_ProjectRights.h"

#include <QString>
#include <functional>

// What a project card knows about the user and one project version when it sets the rights:
// plain values read from its project, version, team and editor rows.
struct TProjectCardFacts {
    bool projectLoaded = false;
    bool versionLoaded = false;
    qint64 activeVersion = 0; // the project's ACTIVE_VERSION
    qint64 version = 0; // the version's VERSION
    QString projectState; // "A" or "N"
    QString versionState;
    qint64 idPub = 0;
    qint64 projectCreator = 0;
    qint64 versionCreator = 0;
    qint64 manager = 0; // the version's ID_MANAGER
    qint64 idState = -1;
    qint64 idType = -1;
    int teamRows = 0; // the user's active rows in the version's team
    int editorRows = 0; // the user's active rows among the version's editors
    qint64 identity = 0; // the logged-in user's
    std::function<bool(const QString& code)> hasRights;
};

// The user's rights on the version as the card hands them to its tabs, together with the one
// it keeps for itself (CanViewProjectEconomy).
ProjectRights projectCardRights(const TProjectCardFacts& facts);
