#pragma once

#include "platform/TransportFilter.h"

using namespace Qt::StringLiterals;

// Filters for channel tests: XOR every byte with a key (parameter "key", a number 1 to 255,
// anything else is refused) and mark the message, so that unfiltered text never passes.
class XorTestFilter : public platform::TransportFilter {
public:
    explicit XorTestFilter(QString id = u"XorTest"_s)
        : m_id(std::move(id))
    {
    }
    QString Id() const override { return m_id; }
    bool SetParameterValue(const QString& name, const QString& value) override;
    QByteArray ProcessInput(const QByteArray& data) override;
    QByteArray ProcessOutput(const QByteArray& data) override;

    // Registers "XorTest" and "XorTest2" for the lifetime of the object.
    struct Registration {
        Registration();
        ~Registration();
    };

private:
    QString m_id;
    char m_key = 0x5a;
};
