#pragma once

#include <QSet>
#include <QString>

using namespace Qt::StringLiterals;

namespace appserver {

// Who is logged in; taken from the login alone, never from what a client sends later.
struct UserIdentity {
    qint64 authId = 0;
    QString login;
    QString profile;
    QString fullName;
    QSet<QString> rights;

    bool hasRight(const QString& code) const
    {
        return rights.contains(code) || rights.contains(u"Role_Admin"_s);
    }
};

} // namespace appserver
