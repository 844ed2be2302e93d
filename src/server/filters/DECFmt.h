#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

using namespace Qt::StringLiterals;

// A text format of byte strings. Formats keep no state; one instance serves every caller.
class TDECFormat {
public:
    virtual ~TDECFormat() = default;

    virtual QByteArray Encode(QByteArrayView data) const = 0;
    // Throws EDECException when the text holds a character the format does not accept.
    virtual QByteArray Decode(QByteArrayView text) const = 0;
    virtual QString ClassName() const = 0;
};

// Two hexadecimal characters per byte, high four bits first. Decoding skips nothing: a
// character outside the table is an error, the first marker ("X" or "$") restarts the
// output, and a last digit without its partner is dropped.
class TFormat_HEX : public TDECFormat {
public:
    TFormat_HEX();

    QByteArray Encode(QByteArrayView data) const override;
    QByteArray Decode(QByteArrayView text) const override;
    QString ClassName() const override { return u"TFormat_HEX"_s; }

    // The 16 digits followed by the two markers.
    const char* CharTable() const { return m_table; }

protected:
    explicit TFormat_HEX(const char* table);

private:
    const char* m_table;
    // Each character's meaning: 0-15 a digit, Marker, or Invalid.
    std::array<std::uint8_t, 256> m_decode {};
    // The two output characters of each byte value.
    std::array<char, 512> m_encode {};
};

// The lower-case hexadecimal of the transport filters: "A" to "F" are not digits here.
class TFormat_HEXL : public TFormat_HEX {
public:
    TFormat_HEXL();

    QString ClassName() const override { return u"TFormat_HEXL"_s; }
};
