#pragma once

#include <QString>

// The logged-in state of the application module. At creation nobody is logged in, the
// private server is chosen and every flag is off.
struct TSessionState {
    static QString privateServerPrefix() { return QStringLiteral("serverLocal\\"); }
    static QString publicServerPrefix() { return QStringLiteral("serverPublic\\"); }

    bool authorized = false;
    int connection = 0;
    QString serverPrefix = privateServerPrefix();
    qint64 identity = 0;
    bool msProjectEnabled = false;
    bool economyEnabled = false;
    bool sslEnabled = false;
    bool personalDBEnabled = false;
    bool privateConnectionProfil = false;
    bool publicConnectionProfil = false;
};
