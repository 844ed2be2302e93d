#pragma once

#include "server/JsonCodec.h"

#include <QString>

// A contact's login profile as the login-profile dialog saves it.
class TAuthProfileRecord : public wire::RecordOf<TAuthProfileRecord> {
public:
    qint64 ID = 0; // the contact's login identity
    qint64 IDProfile = 0;
    QString LoginName;
    bool ChangePassword = false;
    QString Password; // meaningful only with ChangePassword
    QString PasswordRe;
    QString Locked; // "A" locked, "N" not

    static const wire::ClassInfo& describe();
};
