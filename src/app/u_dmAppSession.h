#pragma once

#include "app/u_ChangeNotifier.h"
#include "app/u_LogFile.h"
#include "platform/ConnectionParams.h"
#include "platform/DateTime.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerChannel.h"
#include "platform/ServerError.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

// The refusal of every server operation while nobody is logged in.
class TNotAuthorizedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The session side of the application module: the one shared server connection, its nested
// bracket, the login and its reconnect after a password change, and what a login loads (right
// codes, identity, capability flags, the server's format settings).
class TdmAppSession : public QObject {
    Q_OBJECT
public:
    enum ServerChoice { PrivateServer = 0, PublicServer = 1 };

    static constexpr std::chrono::milliseconds DisconnectPause { 1000 };
    static inline const QString PrivatePrefix = u"serverLocal\\"_s;
    static inline const QString PublicPrefix = u"serverPublic\\"_s;

    explicit TdmAppSession(std::unique_ptr<platform::ServerChannel> channel, QObject* parent = nullptr);
    ~TdmAppSession() override;

    // Raises the channel's ServerError unchanged on a failed opening (the login window reads
    // its code). A failure in loading rights, identity or server information is only logged.
    void Connect(const QString& profile, const QString& userName, const QString& password, int server);
    void Disconnect();
    // After the server accepted a new password; a failure leaves the user logged out.
    void ChangeConnectionPassword(const QString& password);
    bool ServerConnected() const { return m_authorized; }

    // The bracket around every server operation: nested starts share one opening. Both refuse
    // with TNotAuthorizedError while logged out. Start shows the wait cursor, Stop restores it.
    void StartConnection();
    void StopConnection();
    // The shared connection, on which proxies are created between Start and Stop.
    platform::ServerChannel& conConnection() { return *m_channel; }

    bool hasRights(const QString& right) const { return m_rights.contains(right); }
    QStringList rightCodes() const { return m_rightList; }
    // Runs inside the caller's bracket; failures reach the caller.
    platform::DateTime LastTableChange(const QString& tableName);

    qint64 Identity() const { return m_identity; }
    bool MSProjectEnabled() const { return m_authorized && m_msProject; }
    bool EconomyEnabled() const { return m_authorized && m_economy; }
    bool SSLEnabled() const { return m_authorized && m_ssl; }
    bool PersonalDBEnabled() const { return m_authorized && m_personalDB; }
    bool PrivateConnectionProfil() const { return m_privateChosen; }
    bool PublicConnectionProfil() const { return m_publicChosen; }
    const QString& UserName() const { return m_userName; }
    const QString& Profile() const { return m_profile; }

    // The parameter list every opening of the shared connection sends.
    const platform::ConnectionParams& connectionParams() const { return m_params; }
    // The chosen server's configuration value of a key below its prefix ("dsnConnection\port").
    QVariant serverSetting(const QString& key) const;

    // What the windows tell each other of their changes.
    TChangeNotifier& changes() { return m_changes; }

    void setDisconnectPause(std::chrono::milliseconds pause) { m_disconnectPause = pause; }
    // A logged-in state with these right codes and no server, for tests of the windows.
    void setTestLogin(const QStringList& rights);

    // Implemented by the application module: language texts, log and configuration.
    virtual QString getMess(const QString& path) const = 0;
    virtual void AddToLogError(
        TLogSource object, const QString& function, const QString& message, const QString& clientInfo = {})
        = 0;
    virtual void AddToLogInformation(
        TLogSource object, const QString& function, const QString& message, const QString& clientInfo = {})
        = 0;
    virtual QVariant configItem(const QString& key) const = 0;
    // Logs the exception being handled under the handler's name: a server refusal with the
    // server's text, anything else with its own. Only inside a catch block.
    void AddToLogCaught(TLogSource object, const QString& handler);
    // A server error shown and not logged: an answer that could not be read still leaves its
    // detail (the column, the value, the parser's words) in the log under the function's name.
    void AddToLogAnswerDetail(TLogSource object, const QString& function, const platform::ServerError& e);

signals:
    // The main window's status panels: connection state, user and server version.
    void connectionStateChanged(const QString& text);
    void userInfoChanged(const QString& text);
    void serverInfoChanged(const QString& text);

private:
    void buildParams(const QString& password);
    void applyTransportKey();
    void openChannel();
    void closeChannel();
    [[noreturn]] void refuse(const QString& function);
    void loadRights();
    void loadUserInfo();
    void loadServerInfo();

    std::unique_ptr<platform::ServerChannel> m_channel;
    platform::ConnectionParams m_params;
    bool m_authorized = false;
    int m_connection = 0;
    // The cursor each open bracket level found, so every Stop gives back its Start's.
    std::vector<platform::ScreenCursor::Shape> m_cursors;
    QString m_serverPrefix = PrivatePrefix;
    QString m_userName;
    QString m_profile;
    qint64 m_identity = 0;
    bool m_msProject = false;
    bool m_economy = false;
    bool m_ssl = false;
    bool m_personalDB = false;
    bool m_privateChosen = false;
    bool m_publicChosen = false;
    QStringList m_rightList;
    QSet<QString> m_rights;
    std::chrono::milliseconds m_disconnectPause = DisconnectPause;
    TChangeNotifier m_changes;
};

// One operation's connection bracket: Start on creation, Stop on every way out. Call stop()
// to see a failure to close; the destructor only logs it (StopConnection does).
class TConnectionBracket {
public:
    explicit TConnectionBracket(TdmAppSession& app)
        : m_app(app)
    {
        m_app.StartConnection();
    }
    ~TConnectionBracket()
    {
        if (!m_stopped) {
            try {
                m_app.StopConnection();
            } catch (...) {
                // A destructor lets nothing out.
                m_app.AddToLogCaught(TLogSource(u"TConnectionBracket"_s), u"~TConnectionBracket"_s);
            }
        }
    }
    TConnectionBracket(const TConnectionBracket&) = delete;
    TConnectionBracket& operator=(const TConnectionBracket&) = delete;

    void stop()
    {
        m_stopped = true;
        m_app.StopConnection();
    }
    platform::ServerChannel& channel() { return m_app.conConnection(); }

private:
    TdmAppSession& m_app;
    bool m_stopped = false;
};
