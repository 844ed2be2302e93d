/*
 * Pins down which picture of the icon list belongs to each code. A table pairs a function and a
 * code with the expected list index, and the loop compares rendered images, because QIcon has no
 * equality operator. Codes without a picture must give a null icon.
 */
#include "app/u_RowIcons.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Both sides of a comparison are rendered at the same size, so a difference can only come from the
// picture.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

TEST(RowIcons, PicksThePictureByCodeWithoutRegardToCase)
{
    using Getter = std::function<QIcon(const QString&)>;
    // std::function lets plain functions and lambdas share one column; the two lambdas ignore the
    // code, since GetApprIcon takes a bool.
    const struct {
        const char* name;
        Getter getter;
        QString code;
        int index; // -1: empty icon
    } cases[] = {
        { "state A", RowIcons::GetStateIcon, u"A"_s, 0 },
        { "state a", RowIcons::GetStateIcon, u"a"_s, 0 },
        { "state N", RowIcons::GetStateIcon, u"N"_s, 1 },
        { "state other", RowIcons::GetStateIcon, u"X"_s, -1 },
        { "state empty", RowIcons::GetStateIcon, QString(), -1 },
        { "doc A", RowIcons::GetStateDocIcon, u"A"_s, 1 },
        { "check N", RowIcons::GetCheckIcon, u"n"_s, 3 },
        { "source memb", RowIcons::GetSourceIcon, u"memb"_s, 4 },
        { "source UNKN", RowIcons::GetSourceIcon, u"UNKN"_s, 5 },
        { "open A", RowIcons::GetOpenIcon, u"A"_s, 6 },
        { "lock A", RowIcons::GetLockIcon, u"A"_s, 7 },
        { "flag N", RowIcons::GetFlagIcon, u"N"_s, 13 },
        { "budget calc A", RowIcons::GetBudgCalcIcon, u"A"_s, 19 },
        { "external N", RowIcons::GetExternalIcon, u"N"_s, 8 },
        { "task link", RowIcons::GetLinkKindIcon, u"TASK"_s, 20 },
        { "step link", RowIcons::GetLinkKindIcon, u"tsh"_s, 21 },
        { "other link", RowIcons::GetLinkKindIcon, u"STEP"_s, -1 },
        { "approved", [](const QString&) { return RowIcons::GetApprIcon(true); }, {}, 14 },
        { "not approved", [](const QString&) { return RowIcons::GetApprIcon(false); }, {}, 12 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon icon = c.getter(c.code);
        if (c.index < 0)
            EXPECT_TRUE(icon.isNull());
        else
            EXPECT_EQ(imageOf(icon), imageOf(RowIcons::ilIcons(c.index)));
    }
    // The pictures differ, so the comparisons above tell them apart.
    EXPECT_NE(imageOf(RowIcons::ilIcons(0)), imageOf(RowIcons::ilIcons(1)));
    EXPECT_NE(imageOf(RowIcons::ilIcons(20)), imageOf(RowIcons::ilIcons(21)));
    // 22 lies just past the highest index in the table; asking for it yields a null icon and no
    // failure.
    EXPECT_TRUE(RowIcons::ilIcons(22).isNull());
}
