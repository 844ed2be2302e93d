#pragma once

#include "platform/TransportFilter.h"
#include "server/filters/CipherFilterRegistry.h"
#include "server/filters/DECCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

using namespace Qt::StringLiterals;

// A transport filter that enciphers every message on its own (the chain restarts from the
// initial vector) and carries it as lower-case hexadecimal text, two characters per byte.
// The filters accept no parameters.
class TAbstractCipherFilter : public platform::TransportFilter {
public:
    ~TAbstractCipherFilter() override;

    bool SetParameterValue(const QString& name, const QString& value) override;
    QByteArray ProcessInput(const QByteArray& data) override;
    // Throws EDECException when the text is not lower-case hexadecimal.
    QByteArray ProcessOutput(const QByteArray& data) override;

    QByteArray EncryptToHex(QByteArrayView source);
    QByteArray DecryptFromHex(QByteArrayView source);

protected:
    // Keys the cipher once; the initial vector is the encipherment of a block of 0xFF bytes.
    // Throws EDECException when the key is too long for the cipher.
    TAbstractCipherFilter(std::unique_ptr<TDECCipher> cipher, const QByteArray& key);

private:
    const std::unique_ptr<TDECCipher> m_cipher;
};

class TBlowfishFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return QString::fromLatin1(CipherFilterIds[0]); }
    TBlowfishFilter();
    QString Id() const override { return Name(); }
};

class TRijndaelFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return QString::fromLatin1(CipherFilterIds[1]); }
    TRijndaelFilter();
    QString Id() const override { return Name(); }
};

class T3TDESFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return QString::fromLatin1(CipherFilterIds[2]); }
    T3TDESFilter();
    QString Id() const override { return Name(); }
};

// The only filter with a key: the one set by setT3DESFilterKey when the filter is built.
class T3DESFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return QString::fromLatin1(CipherFilterIds[3]); }
    T3DESFilter();
    QString Id() const override { return Name(); }
};

// The module's entry (CipherFilterRegistry.cpp loads it): a new filter of the name, owned by the
// caller; null for a name it does not know. Throws EDECException when the filter cannot be keyed.
extern "C" platform::TransportFilter* kormidCreateCipherFilter(const char* id);
