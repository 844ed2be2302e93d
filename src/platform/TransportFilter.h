#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A filter the server may put on the channel. The channel passes every request body after the
// opening through ProcessInput and every response body through ProcessOutput, in list order.
class TransportFilter {
public:
    virtual ~TransportFilter() = default;

    virtual QString Id() const = 0;
    // A parameter the server announced for the filter; false when the filter refuses it.
    virtual bool SetParameterValue(const QString& name, const QString& value) = 0;
    virtual QByteArray ProcessInput(const QByteArray& data) = 0;
    virtual QByteArray ProcessOutput(const QByteArray& data) = 0;
};

using TransportFilterFactory = std::function<std::unique_ptr<TransportFilter>()>;

// The registry of filters by name, as the channel creates them from the server's announcement.
class TransportFilterRegistry {
public:
    static TransportFilterRegistry& instance();

    void registerFilter(const QString& id, TransportFilterFactory factory);
    void unregisterFilter(const QString& id);
    bool contains(const QString& id) const;
    // Null when no filter is registered under the name.
    std::unique_ptr<TransportFilter> create(const QString& id) const;

private:
    struct Entry {
        QString id;
        TransportFilterFactory factory;
    };
    std::vector<Entry> m_entries;
};

} // namespace platform
