#pragma once

#include <QStringView>
#include <string>

struct UCollator;

namespace platform {

// The order of texts in every list: Czech, case-insensitive ("ch" after "h", "č" after "c").
// Comparisons and sort keys come from one collator, so a sort by keys and a comparison of two
// texts always agree. Safe to use from several threads (the collator is only read).
class TextCollator {
public:
    static const TextCollator& instance();

    // -1, 0 or 1.
    int compare(QStringView a, QStringView b) const;
    // Appends the text's sort key to `keys` and returns its length. Keys compare as unsigned
    // bytes, a key that is a prefix of another first, in the order compare() gives.
    size_t appendKey(QStringView text, std::string& keys) const;

    TextCollator(const TextCollator&) = delete;
    TextCollator& operator=(const TextCollator&) = delete;

private:
    TextCollator();
    ~TextCollator();

    UCollator* m_collator = nullptr;
};

} // namespace platform
