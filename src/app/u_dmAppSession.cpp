#include "app/u_dmAppSession.h"

#include "platform/ServerError.h"
#include "server/filters/CipherFilters.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"

using namespace Qt::StringLiterals;

namespace {

QString exceptionText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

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
        if (!info)
            throw platform::ServerError(platform::ServerError::Unspecified, u"getUserInfo: no answer"_s);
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
