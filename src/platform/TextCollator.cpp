#include "platform/TextCollator.h"

#include <stdexcept>
#include <unicode/ucol.h>

namespace platform {

namespace {

const UChar* utf16(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

} // namespace

TextCollator::TextCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open("cs", &status);
    if (U_FAILURE(status))
        throw std::runtime_error("the Czech collation is not available");
    // Accents are told apart, case is not (secondary strength); canonically equal texts are equal.
    ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setStrength(m_collator, UCOL_SECONDARY);
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("the Czech collation cannot be set up");
}

TextCollator::~TextCollator()
{
    ucol_close(m_collator);
}

const TextCollator& TextCollator::instance()
{
    static const TextCollator collator;
    return collator;
}

int TextCollator::compare(QStringView a, QStringView b) const
{
    const UCollationResult r
        = ucol_strcoll(m_collator, utf16(a), int32_t(a.size()), utf16(b), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

size_t TextCollator::appendKey(QStringView text, std::string& keys) const
{
    const size_t at = keys.size();
    // A key is rarely longer than twice the text; the collator says when it is.
    size_t room = size_t(text.size()) * 2 + 16;
    for (;;) {
        keys.resize(at + room);
        const int32_t length = ucol_getSortKey(m_collator, utf16(text), int32_t(text.size()),
            reinterpret_cast<uint8_t*>(keys.data() + at), int32_t(room));
        if (length <= 0) { // not a text the collator can read: no key, it sorts first
            keys.resize(at);
            return 0;
        }
        if (size_t(length) <= room) {
            keys.resize(at + size_t(length) - 1); // without the closing zero byte
            return size_t(length) - 1;
        }
        room = size_t(length);
    }
}

} // namespace platform
