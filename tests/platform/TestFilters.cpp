/*
 * Turns a message into a marker byte plus XORed text and back, and offers this filter to the
 * registry under two ids while a Registration lives.
 */
#include "TestFilters.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

using namespace platform;

bool XorTestFilter::SetParameterValue(const QString& name, const QString& value)
{
    bool ok = false;
    const int key = value.toInt(&ok);
    // Key 0 would leave the bytes unchanged; a refusal keeps the earlier key.
    if (name != QLatin1String("key") || !ok || key < 1 || key > 255)
        return false;
    m_key = char(key);
    return true;
}

QByteArray XorTestFilter::ProcessInput(const QByteArray& data)
{
    QByteArray out = "X" + data;
    // Starts past the marker, which stays plain: with key 0x5a, "A" becomes 'X', 0x1b.
    for (qsizetype i = 1; i < out.size(); ++i)
        out[i] = char(out[i] ^ m_key);
    return out;
}

QByteArray XorTestFilter::ProcessOutput(const QByteArray& data)
{
    // Empty data throws too.
    if (!data.startsWith('X'))
        throw std::runtime_error("not a filtered message");
    QByteArray out = data.mid(1);
    for (char& c : out)
        c = char(c ^ m_key);
    return out;
}

XorTestFilter::Registration::Registration()
{
    // Each factory keeps its own copy of the id, as the loop's reference ends before it runs.
    for (const QString& id : { u"XorTest"_s, u"XorTest2"_s })
        TransportFilterRegistry::instance().registerFilter(
            id, [id] { return std::make_unique<XorTestFilter>(id); });
}

XorTestFilter::Registration::~Registration()
{
    TransportFilterRegistry::instance().unregisterFilter(u"XorTest"_s);
    TransportFilterRegistry::instance().unregisterFilter(u"XorTest2"_s);
}
