/*
 * Pins down how parseClientLinks turns a semicolon-separated list into addresses labelled with
 * their server. Each table row holds a list, the two choice flags and the links expected in order,
 * and one loop compares them all. The rows fix corner cases too, so a change in trimming, letter
 * case or splitting shows up here.
 */
#include "app/u_ClientLinks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct LinkCase {
    const char* name;
    QString list;
    bool privateChosen;
    bool publicChosen;
    std::vector<TClientLink> expected;
};

} // namespace

TEST(ClientLinks, ParsesTheServersLinkList)
{
    using S = TLinkServer;
    const LinkCase cases[] = {
        { "private chosen keeps private and bare", u"private=http://a/x;public=http://b/y;http://c/z"_s, true,
            false, { { u"http://a/x"_s, S::Private }, { u"http://c/z"_s, S::None } } },
        { "public chosen keeps public and bare", u"private=http://a/x;public=http://b/y;http://c/z"_s, false,
            true, { { u"http://b/y"_s, S::Public }, { u"http://c/z"_s, S::None } } },
        { "four bare give three", u"http://1;http://2;http://3;http://4"_s, true, false,
            { { u"http://1"_s, S::None }, { u"http://2"_s, S::None }, { u"http://3"_s, S::None } } },
        { "empty entries are bare links", u"http://1;;http://2;"_s, true, false,
            { { u"http://1"_s, S::None }, { QString(), S::None }, { u"http://2"_s, S::None } } },
        { "address is cut at a further equals", u"private=http://a/?k=v"_s, true, false,
            { { u"http://a/?k"_s, S::Private } } },
        { "a bare address with equals is a named entry", u"http://a/?k=v"_s, true, false, {} },
        { "unknown names and other cases are skipped", u"Private=http://a;mirror=http://m;http://c"_s, true,
            true, { { u"http://c"_s, S::None } } },
        { "nothing is trimmed", u" private=http://a; http://b"_s, true, false,
            { { u" http://b"_s, S::None } } },
        { "an empty list is one empty link", QString(), false, false, { { QString(), S::None } } },
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto links = parseClientLinks(c.list, c.privateChosen, c.publicChosen);
        // Fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(links.size(), c.expected.size());
        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].address, c.expected[i].address);
            EXPECT_EQ(links[i].server, c.expected[i].server);
        }
    }
}
