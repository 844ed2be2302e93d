/*
 * Keeps one server channel for the whole application and decides when it is open. Connect opens it
 * once to load rights, identity and server information, then closes it again; afterwards
 * StartConnection and StopConnection open and close it on demand, counting nested use in
 * m_connection. Each opening goes through openChannel and sends the parameters that buildParams
 * prepared, so a login or password change runs buildParams first. m_authorized is the gate: it is
 * cleared before a reconnect is tried, and while it is false both bracket calls throw instead of
 * touching the channel.
 */
#include "app/u_dmAppSession.h"

#include "platform/BuildInfo.h"
#include "platform/ServerError.h"
#include "server/filters/CipherFilterRegistry.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"

#include <QEventLoop>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// what() is read as UTF-8, the encoding refuse() writes with toStdString(), so accented texts
// reach the log intact.
QString exceptionText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// Runs before each opening because Connect may have switched m_serverPrefix since the last one.
// Only the exact text "A" selects a key; another value or a missing setting passes an empty one to
// the filter.
void TdmAppSession::applyTransportKey()
{
    // The key is a setting of its own; a configuration without it uses the built-in one.
    if (serverSetting(u"dsnParameter\\cryptCom"_s).toString() != "A"_L1) {
        setT3DESFilterKey({});
        return;
    }
    const QString key = serverSetting(u"dsnParameter\\cryptKey"_s).toString();
    setT3DESFilterKey(key.isEmpty() ? QByteArray(DefaultT3DESTransportKey) : key.toUtf8());
}

void TdmAppSession::loadRights()
{
    // Both containers are emptied before the call, so a failed or unreadable answer leaves no
    // rights instead of those of the previous user. The list keeps the server's order, the set
    // serves hasRights.
    m_rightList.clear();
    m_rights.clear();
    try {
        TdsnSystemClient system(*m_channel);
        const std::unique_ptr<TJSONStringList> codes = TJSONStringList::FromJSON(system.getRights());
        if (codes) {
            m_rightList = codes->List;
            m_rights = QSet<QString>(m_rightList.begin(), m_rightList.end());
        }
    } catch (const std::exception& e) {
        AddToLogError(this, u"_loadRights"_s, exceptionText(e));
    }
}

void TdmAppSession::loadUserInfo()
{
    try {
        TdsnSystemClient system(*m_channel);
        const std::unique_ptr<TUserInfo> info = system.getUserInfo();
        // A missing answer is turned into an exception so that it takes the same way to the log as
        // a failed call.
        if (!info)
            throw platform::ServerError(platform::ServerError::Unspecified, u"getUserInfo: no answer"_s);
        // Connect appends this number to the User parameter, so this call has to come before that
        // step.
        m_identity = info->IDAuth;
        emit userInfoChanged(getMess(u"dmApp\\User"_s) + u':' + info->FullName);
    } catch (const std::exception& e) {
        AddToLogError(this, u"_loadUserInfo"_s, exceptionText(e));
    }
}

void TdmAppSession::loadServerInfo()
{
    try {
        TdsnSystemClient system(*m_channel);
        const std::unique_ptr<TServerInfo> info = system.getServerInfo();
        if (!info)
            throw platform::ServerError(platform::ServerError::Unspecified, u"getServerInfo: no answer"_s);
        emit serverInfoChanged(getMess(u"dmApp\\Server_Version"_s) + u':' + info->Version);
        m_msProject = info->MSProjectInterface;
        m_economy = info->EconomyInterface;
        m_ssl = info->SSLInterface;
        m_personalDB = info->PersonalDB;
        // From now on numbers, amounts and dates are written and read the server's way.
        platform::FormatSettings::replace(info->LocaleInfo);
    } catch (const std::exception& e) {
        AddToLogError(this, u"_loadServerInfo"_s, exceptionText(e));
    }
}

platform::DateTime TdmAppSession::LastTableChange(const QString& tableName)
{
    TdsnSystemClient system(*m_channel);
    return system.lastTableChange(tableName);
}

void TdmAppSession::setTestLogin(const QStringList& rights)
{
    m_authorized = true;
    m_rightList = rights;
    m_rights = QSet<QString>(rights.begin(), rights.end());
}

using platform::ConnectionParams;

// The channel must not be null: the destructor and the methods use it without a check.
TdmAppSession::TdmAppSession(std::unique_ptr<platform::ServerChannel> channel, QObject* parent)
    : QObject(parent)
    , m_channel(std::move(channel))
{
}

TdmAppSession::~TdmAppSession()
{
    // Closes the channel directly, not through closeChannel, which would emit a signal and run an
    // event loop during destruction.
    m_channel->close();
}

// The key is joined to the chosen prefix: with the private server "dsnConnection\port" becomes
// "serverLocal\dsnConnection\port". The prefix already ends in a backslash.
QVariant TdmAppSession::serverSetting(const QString& key) const
{
    return configItem(m_serverPrefix + key);
}

void TdmAppSession::buildParams(const QString& password)
{
    // Nothing but these lines is sent: the list is rebuilt from scratch.
    m_params.clear();
    m_params.add(ConnectionParams::HostName, serverSetting(u"dsnConnection\\hostName"_s).toString());
    // Going through toInt() means that a missing or non-numeric port is sent as "0".
    m_params.add(ConnectionParams::Port, QString::number(serverSetting(u"dsnConnection\\port"_s).toInt()));
    m_params.add(
        ConnectionParams::CommunicationProtocol, serverSetting(u"dsnConnection\\commProtocol"_s).toString());
    // Version, profile and name travel in one field: version 1.2, profile P and user anna give
    // "1.2@P@anna". m_profile and m_userName must therefore be set before this method runs.
    m_params.add(ConnectionParams::User,
        platform::fileVersion().trimmed() + u'@' + m_profile.trimmed() + u'@' + m_userName.trimmed());
    m_params.add(ConnectionParams::Password, password.trimmed());
}

void TdmAppSession::openChannel()
{
    // The key has to be in place before open(). The state signal follows only when open() did not
    // throw.
    applyTransportKey();
    m_channel->open(m_params);
    emit connectionStateChanged(getMess(u"dmApp\\State"_s) + u':' + getMess(u"dmApp\\Connected"_s));
}

void TdmAppSession::closeChannel()
{
    m_channel->close();
    emit connectionStateChanged(getMess(u"dmApp\\State"_s) + u':' + getMess(u"dmApp\\Disconnected"_s));
    // The server needs a moment after a session ends before the next one opens. The windows keep
    // painting meanwhile; the user's input waits, so no second action starts inside this one.
    if (m_disconnectPause.count() > 0) {
        QEventLoop pause;
        QTimer::singleShot(m_disconnectPause, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void TdmAppSession::Connect(
    const QString& profile, const QString& userName, const QString& password, int server)
{
    // A server value that is neither choice leaves the prefix and both flags as they were.
    if (server == PrivateServer) {
        m_serverPrefix = PrivatePrefix;
        m_privateChosen = true;
        m_publicChosen = false;
    } else if (server == PublicServer) {
        m_serverPrefix = PublicPrefix;
        m_privateChosen = false;
        m_publicChosen = true;
    }
    // Cleared before anything can throw, so a failure further down leaves the user logged out.
    m_authorized = false;
    if (m_channel->isOpen())
        closeChannel();
    // Counter and cursor stack start afresh: brackets of the earlier session no longer count.
    m_connection = 0;
    m_cursors.clear();
    // The names are replaced before the opening because buildParams reads them; when the opening
    // fails, the catch block puts the previous ones back and passes the exception on.
    const QString keptProfile = m_profile;
    const QString keptUser = m_userName;
    m_profile = profile;
    m_userName = userName;
    buildParams(password);
    try {
        openChannel();
    } catch (...) {
        m_profile = keptProfile;
        m_userName = keptUser;
        throw;
    }
    m_authorized = true;
    // The loaders use the channel that is already open, without a bracket, and catch their own
    // standard exceptions, so a failed one does not stop the login.
    loadRights();
    loadUserInfo();
    loadServerInfo();
    try {
        closeChannel();
    } catch (...) {
        m_authorized = false;
        throw;
    }
    // Later openings also carry the identity: "1.2@P@anna" becomes "1.2@P@anna@57" for identity
    // 57.
    m_params.add(
        ConnectionParams::User, m_params.value(ConnectionParams::User) + u'@' + QString::number(m_identity));
}

void TdmAppSession::Disconnect()
{
    if (m_channel->isOpen()) {
        try {
            closeChannel();
        } catch (...) {
            // Logging out goes on when the channel does not close cleanly: the session ends anyway.
            AddToLogCaught(this, u"Disconnect"_s);
        }
    }
    m_connection = 0;
    m_authorized = false;
}

void TdmAppSession::ChangeConnectionPassword(const QString& password)
{
    // Name, profile and server choice stay those of the login; only the password passed in is new.
    // The rights are read again over the new connection, which is then closed until a bracket
    // needs it.
    m_authorized = false;
    if (m_channel->isOpen())
        closeChannel();
    m_connection = 0;
    buildParams(password);
    try {
        openChannel();
        m_authorized = true;
        loadRights();
        closeChannel();
    } catch (...) {
        // The user is logged out; nothing of the old session may serve a later call.
        m_authorized = false;
        m_rightList.clear();
        m_rights.clear();
        m_identity = 0;
        m_msProject = m_economy = m_ssl = m_personalDB = false;
        throw;
    }
}

void TdmAppSession::AddToLogCaught(TLogSource object, const QString& handler)
{
    try {
        // Rethrows the exception in flight to find its type; called with none in flight, this
        // would end the program. The clauses are tried from the top, so ServerError stands first
        // to have its logText() used.
        throw;
    } catch (const platform::ServerError& e) {
        AddToLogError(std::move(object), handler, e.logText());
    } catch (const std::exception& e) {
        AddToLogError(std::move(object), handler, exceptionText(e));
    } catch (...) {
        AddToLogError(std::move(object), handler, u"unknown exception"_s);
    }
}

void TdmAppSession::AddToLogAnswerDetail(
    TLogSource object, const QString& function, const platform::ServerError& e)
{
    if (!e.detail().isEmpty())
        AddToLogError(std::move(object), function, e.logText());
}

void TdmAppSession::refuse(const QString& function)
{
    const QString text = getMess(u"dmApp\\User_is_not_authorized"_s);
    AddToLogError(this, function, text);
    throw TNotAuthorizedError(text.toStdString());
}

void TdmAppSession::StartConnection()
{
    // The check comes before the cursor is pushed, so a refused start leaves nothing to undo.
    if (!m_authorized)
        refuse(u"StartConnection"_s);
    m_cursors.push_back(platform::ScreenCursor::current());
    platform::ScreenCursor::set(platform::ScreenCursor::Shape::SqlWait);
    if (m_channel->isOpen()) {
        // Two nested starts count 1, then 2. The first stop lowers the count to 1 and returns, the
        // second reaches 0 and closes the channel.
        ++m_connection;
        return;
    }
    AddToLogInformation(this, u"StartConnection"_s, getMess(u"dmApp\\Start_Connection"_s));
    try {
        openChannel();
    } catch (const std::exception& e) {
        AddToLogInformation(this, u"StartConnection"_s, QString::fromUtf8(e.what()));
        // The bracket did not open, so no Stop follows to give the cursor back.
        platform::ScreenCursor::set(m_cursors.back());
        m_cursors.pop_back();
        throw;
    }
    m_connection = 1;
}

void TdmAppSession::StopConnection()
{
    if (!m_authorized)
        refuse(u"StopConnection"_s);
    // Restores the cursor on each way out below, including the early return and a failed close. It
    // is created after the authorization check, so a refused stop takes no entry from the stack.
    struct RestoreCursor {
        std::vector<platform::ScreenCursor::Shape>& cursors;
        ~RestoreCursor()
        {
            if (!cursors.empty()) {
                platform::ScreenCursor::set(cursors.back());
                cursors.pop_back();
            }
        }
    } restore { m_cursors };
    // With the channel already closed the counter is not lowered, because || skips its right side.
    if (!m_channel->isOpen() || --m_connection > 0)
        return;
    m_connection = 0;
    AddToLogInformation(this, u"StopConnection"_s, getMess(u"dmApp\\Stop_Connection"_s));
    try {
        closeChannel();
    } catch (const std::exception& e) {
        AddToLogError(this, u"StopConnection"_s, QString::fromUtf8(e.what()));
        throw;
    }
}
