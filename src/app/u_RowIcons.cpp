/*
 * Turns state and kind codes from grid rows into small badge icons painted at run time. A getter
 * hands its code and a short code table to byCode, which finds a picture index, and ilIcons paints
 * that entry of the shared list. GetApprIcon takes a bool and picks its index directly. No icon is
 * cached, so every successful call paints a new pixmap.
 */
#include "app/u_RowIcons.h"

#include <QPainter>
#include <QPixmap>
#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace RowIcons {

namespace {

struct Picture {
    QColor color;
    QString glyph;
};

// Active/archived, check, member/unknown, open/locked, external, flags, budget states and the
// two kinds of an obligation's link (task, schedule step).
const std::array<Picture, 22>& pictures()
{
    // The position in this list is the picture's index, and the getters below name it by number.
    // Inserting or reordering entries silently changes their icons; a new picture belongs at the
    // end, with the array size raised.
    static const std::array<Picture, 22> list { {
        { QColor(0x2e, 0x9e, 0x3f), u"A"_s },
        { QColor(0x90, 0x90, 0x90), u"N"_s },
        { QColor(0x2e, 0x9e, 0x3f), u"✓"_s },
        { QColor(0xc6, 0x28, 0x28), u"✗"_s },
        { QColor(0x1e, 0x6f, 0xc8), u"M"_s },
        { QColor(0x90, 0x90, 0x90), u"?"_s },
        { QColor(0x2e, 0x9e, 0x3f), u"○"_s },
        { QColor(0xc6, 0x28, 0x28), u"■"_s },
        { QColor(0x1e, 0x6f, 0xc8), u"I"_s },
        { QColor(0xe6, 0x8a, 0x00), u"E"_s },
        { QColor(0x6a, 0x1b, 0x9a), u"+"_s },
        { QColor(0x6a, 0x1b, 0x9a), u"-"_s },
        { QColor(0x90, 0x90, 0x90), u"⚑"_s },
        { QColor(0xc6, 0x28, 0x28), u"⚑"_s },
        { QColor(0x2e, 0x9e, 0x3f), u"⚑"_s },
        { QColor(0x1e, 0x6f, 0xc8), u"1"_s },
        { QColor(0x1e, 0x6f, 0xc8), u"2"_s },
        { QColor(0x1e, 0x6f, 0xc8), u"3"_s },
        { QColor(0x90, 0x90, 0x90), u"Σ"_s },
        { QColor(0x2e, 0x9e, 0x3f), u"Σ"_s },
        { QColor(0x1e, 0x6f, 0xc8), u"Ú"_s },
        { QColor(0x00, 0x83, 0x8f), u"H"_s },
    } };
    return list;
}

using CodeMap = std::initializer_list<std::pair<const char*, int>>;

// Compares without regard to case and takes the first match, so "tsh" finds 21 in GetLinkKindIcon.
// An empty or unlisted code falls through to a null icon.
QIcon byCode(const QString& code, CodeMap map)
{
    for (const auto& [known, index] : map) {
        if (code.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return ilIcons(index);
    }
    return {};
}

} // namespace

QIcon ilIcons(int index)
{
    if (index < 0 || index >= int(pictures().size()))
        return {};
    const Picture& p = pictures()[size_t(index)];
    QPixmap pixmap(16, 16);
    // A new pixmap starts with undefined content, so the corners outside the badge must be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.color);
    painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // A size in pixels keeps the glyph in proportion to the 16-pixel badge at any font resolution.
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, p.glyph);
    painter.end();
    return QIcon(pixmap);
}

QIcon GetStateIcon(const QString& State)
{
    return byCode(State, { { "A", 0 }, { "N", 1 } });
}
QIcon GetStateDocIcon(const QString& State)
{
    // The reverse of GetStateIcon: "A" gives the grey N, "N" the green A.
    return byCode(State, { { "A", 1 }, { "N", 0 } });
}
QIcon GetCheckIcon(const QString& State)
{
    return byCode(State, { { "A", 2 }, { "N", 3 } });
}
QIcon GetSourceIcon(const QString& SourceType)
{
    return byCode(SourceType, { { "MEMB", 4 }, { "UNKN", 5 } });
}
QIcon GetOpenIcon(const QString& State)
{
    return byCode(State, { { "A", 6 }, { "N", 7 } });
}
QIcon GetLockIcon(const QString& State)
{
    // The same two pictures as GetOpenIcon, swapped: "A" gives the red square here.
    return byCode(State, { { "A", 7 }, { "N", 6 } });
}
QIcon GetFlagIcon(const QString& State)
{
    return byCode(State, { { "A", 12 }, { "N", 13 } });
}
QIcon GetApprIcon(bool State)
{
    // With only two inputs there is no empty result: true is the green flag, false the grey one.
    return ilIcons(State ? 14 : 12);
}
QIcon GetBudgCalcIcon(const QString& State)
{
    return byCode(State, { { "A", 19 }, { "N", 18 } });
}
QIcon GetExternalIcon(const QString& State)
{
    return byCode(State, { { "A", 9 }, { "N", 8 } });
}

QIcon GetLinkKindIcon(const QString& TaskType)
{
    return byCode(TaskType, { { "TASK", 20 }, { "TSH", 21 } });
}

} // namespace RowIcons
