#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

// The connection's parameter list: "Name=Value" lines in order. A name may occur more than
// once (the two user names after login); names compare case-insensitively.
class ConnectionParams {
public:
    static inline const QString HostName = u"HostName"_s;
    static inline const QString Port = u"Port"_s;
    static inline const QString CommunicationProtocol = u"CommunicationProtocol"_s;
    static inline const QString User = u"DSAuthenticationUser"_s;
    static inline const QString Password = u"DSAuthenticationPassword"_s;

    void clear() { m_entries.clear(); }
    void add(const QString& name, const QString& value) { m_entries.emplace_back(name, value); }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // The first value under the name; empty when there is none.
    QString value(const QString& name) const;
    QStringList values(const QString& name) const;

    // The list as "Name=Value" lines, and back; a line without "=" is a name with an empty value.
    QStringList lines() const;
    static ConnectionParams fromLines(const QStringList& lines);

    bool operator==(const ConnectionParams&) const = default;

private:
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace platform
