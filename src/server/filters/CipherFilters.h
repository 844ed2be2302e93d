#pragma once

#include "platform/TransportFilter.h"
#include "server/filters/DECCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

using namespace Qt::StringLiterals;

// The transport key of the 3DES filter when the configuration names none. A secret: never log it.
inline constexpr char DefaultT3DESTransportKey[] = "GoLvar";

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
    static QString Name() { return u"Blowfish"_s; }
    TBlowfishFilter();
    QString Id() const override { return Name(); }
};

class TRijndaelFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return u"Rijndael"_s; }
    TRijndaelFilter();
    QString Id() const override { return Name(); }
};

class T3TDESFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return u"3TDES"_s; }
    T3TDESFilter();
    QString Id() const override { return Name(); }
};

// The only filter with a key: the one set by setT3DESFilterKey when the filter is built.
class T3DESFilter : public TAbstractCipherFilter {
public:
    static QString Name() { return u"3DES"_s; }
    T3DESFilter();
    QString Id() const override { return Name(); }
};

// Sets the key that every 3DES filter built from now on uses; an empty key clears it. A filter
// keeps the key it was built with, so call this before the connection opens.
void setT3DESFilterKey(const QByteArray& key);

// Registers the four filters with the platform's filter registry, by name. Call at start
// (a static library drops static initialisers).
void registerCipherFilters();
// Unregisters them and clears the key.
void unregisterCipherFilters();
