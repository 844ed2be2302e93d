#pragma once

#include "platform/FormatSettings.h"
#include "server/JsonCodec.h"

#include <QString>
#include <QStringList>

// The answer of every write method.
class TResultRecord : public wire::RecordOf<TResultRecord> {
public:
    qint64 ID = 0;
    qint64 Position = 0; // 1-based place of the written record in the store's list; 0 none

    static const wire::ClassInfo& describe();
};

// The logged-in user (getUserInfo).
class TUserInfo : public wire::RecordOf<TUserInfo> {
public:
    qint64 IDAuth = 0;
    QString FullName;

    static const wire::ClassInfo& describe();
};

// The server's capabilities and format settings (getServerInfo).
class TServerInfo : public wire::RecordOf<TServerInfo> {
public:
    QString Version;
    bool MSProjectInterface = false;
    bool EconomyInterface = false;
    bool SSLInterface = false;
    bool PersonalDB = false;
    QString ClientUrl;
    bool Test = false;
    platform::FormatSettings LocaleInfo; // travels as the array of its 22 values

    static const wire::ClassInfo& describe();
};

// A list of texts (getRights).
class TJSONStringList : public wire::RecordOf<TJSONStringList> {
public:
    QStringList List;

    static const wire::ClassInfo& describe();
};
