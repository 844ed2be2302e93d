#include "platform/TextCollator.h"

#include <QCollator>
#include <cstring>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::TextCollator;

namespace {

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Keys compare as unsigned bytes, a prefix first.
int compareKeys(const std::string& a, const std::string& b)
{
    const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return r != 0 ? sign(r) : sign(int(a.size()) - int(b.size()));
}

std::string keyOf(const QString& text)
{
    std::string keys = "earlier key";
    const size_t length = TextCollator::instance().appendKey(text, keys);
    EXPECT_EQ(keys.size(), 11 + length) << "the key is appended after what is there";
    EXPECT_EQ(keys.substr(0, 11), "earlier key");
    return keys.substr(11);
}

// Czech order, case-insensitive: the expected sign is written out, and Qt's own collator in the
// same setting must agree with it.
TEST(TextCollatorTest, OrdersCzechCaseInsensitiveAndKeysAgree)
{
    const QString longText = QString(u"Žluťoučký kůň úpěl ďábelské ódy "_s).repeated(20);
    const struct {
        QString a;
        QString b;
        int expected;
    } cases[] = {
        { u"h"_s, u"ch"_s, -1 }, // "ch" is one letter after "h"
        { u"chleba"_s, u"hrách"_s, 1 },
        { u"cibule"_s, u"čaj"_s, -1 }, // "č" after "c"
        { u"Čaj"_s, u"čaj"_s, 0 }, // case does not count
        { u"ŘEZNICKÁ"_s, u"řeznická"_s, 0 },
        { u"rez"_s, u"řez"_s, -1 },
        { u"a"_s, u"á"_s, -1 }, // an accent counts after the letters
        { u"Oprava"_s, u"Oprava mostu"_s, -1 },
        { QString(), u"a"_s, -1 },
        { QString(), QString(), 0 },
        { u"Most 2"_s, u"Most 10"_s, 1 }, // digits one by one
        { longText, longText + u"a"_s, -1 },
        { longText, u"Zlato"_s, 1 },
    };
    QCollator qt { QLocale(QLocale::Czech, QLocale::CzechRepublic) };
    qt.setCaseSensitivity(Qt::CaseInsensitive);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a.left(20) + u" / "_s + c.b.left(20)).toStdString());
        EXPECT_EQ(TextCollator::instance().compare(c.a, c.b), c.expected);
        EXPECT_EQ(TextCollator::instance().compare(c.b, c.a), -c.expected);
        EXPECT_EQ(sign(qt.compare(c.a, c.b)), c.expected);
        EXPECT_EQ(compareKeys(keyOf(c.a), keyOf(c.b)), c.expected);
    }
}

} // namespace
