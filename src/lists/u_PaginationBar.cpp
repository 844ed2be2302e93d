/*
 * Builds a toolbar of buttons, labels and fields and lets it drive a pager. The controls are known
 * by their object names, which also look up their hints and captions and decide what a click does.
 * A click, GoToRecord and Empty follow one path: call the pager, then let refresh copy its page,
 * page count and record count into the fields. Without a pager they do nothing. Setting a pager
 * does not refresh the fields; they change with the next such call.
 */
#include "lists/u_PaginationBar.h"

#include "platform/Application.h"
#include "platform/ScreenCursor.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The names before the equals sign must match the object names given to the controls. A control
// without an entry, such as edtRecordsCount, gets an empty tooltip.
const QStringList kHints {
    u"btnRefreshPage=Načíst data"_s,
    u"btnFirstPage=První stránka"_s,
    u"btnPreviousPage=Předchozí stránka"_s,
    u"btnNextPage=Následující stránka"_s,
    u"btnLastPage=Poslední stránka"_s,
    u"btnGotoPage=Načíst data"_s,
    u"speActualPage=Číslo aktuálně zobrazené stránky"_s,
    u"edtPagesCount=Celkový počet stránek"_s,
};
const QStringList kCaptions { u"lbActualPage=Stránka"_s, u"lbPagesCount=z"_s, u"lbRecordsCount=Záznamů"_s };

// The built-in captions, each replaced by an entry of the same name from `own`.
QStringList captionsWith(const QStringList& own)
{
    QStringList out = kCaptions;
    for (const QString& entry : own) {
        // The equals sign belongs to the prefix, so a name cannot match a longer one that begins
        // with it. An own entry "lbPagesCount=/" replaces "lbPagesCount=z"; an entry with a new
        // name is appended.
        const QString prefix = entry.section(u'=', 0, 0) + u'=';
        const auto at = std::find_if(
            out.begin(), out.end(), [&prefix](const QString& line) { return line.startsWith(prefix); });
        if (at != out.end())
            *at = entry;
        else
            out.append(entry);
    }
    return out;
}

} // namespace

TPaginationBar::TPaginationBar(QWidget* AOwner)
    : TPaginationBar(AOwner, Look {})
{
}

// Members are initialised in the order of their declaration, and each add call appends to the
// toolbar, so that order is also the order on screen. The hints, the captions and m_buttons must
// stay declared before the controls, because the add methods already use them here.
TPaginationBar::TPaginationBar(QWidget* AOwner, const Look& look)
    : QToolBar(AOwner)
    , FControlHints(kHints)
    , FLabelCaptions(captionsWith(look.labelCaptions))
    , FbtnRefreshPage(addButton(u"btnRefreshPage"_s, 5))
    , FbtnFirstPage(addButton(u"btnFirstPage"_s, 0))
    , FbtnPreviousPage(addButton(u"btnPreviousPage"_s, 1))
    , FbtnNextPage(addButton(u"btnNextPage"_s, 2))
    , FbtnLastPage(addButton(u"btnLastPage"_s, 3))
    , FbtnGotoPage(addButton(u"btnGotoPage"_s, 4))
    , FlblActualPage(addLabel(u"lbActualPage"_s))
    , FspePage(addPageField())
    , FlblPagesCount(addLabel(u"lbPagesCount"_s))
    , FedtPagesCount(addCount(u"edtPagesCount"_s))
    , FlblRecordsCount(addLabel(u"lbRecordsCount"_s))
    , FedtRecordsCount(addCount(u"edtRecordsCount"_s))
{
    setObjectName(u"pgb"_s);
    setMovable(false);
    // A toolbar shows an embedded widget through its action, so the action is hidden, not the
    // label or field itself. The names are those the add methods give: "act" and the control's
    // name.
    if (!look.recordCount) {
        for (const QString& name : { u"actlbRecordsCount"_s, u"actedtRecordsCount"_s })
            findChild<QAction*>(name, Qt::FindDirectChildrenOnly)->setVisible(false);
    }
    layout()->setSpacing(2);
    // An empty list gives every button a standard icon, so the bar is usable before a window
    // supplies its own images.
    setImages({});
}

QSpinBox* TPaginationBar::addPageField()
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(u"speActualPage"_s);
    // The object name is the key for the hint, so it has to be set first.
    spin->setToolTip(entry(FControlHints, spin->objectName()));
    spin->setRange(1, std::numeric_limits<int>::max()); // bounded by the page count once shown
    spin->setFixedWidth(67);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addWidget(spin)->setObjectName(u"actspeActualPage"_s);
    return spin;
}

QToolButton* TPaginationBar::addButton(const QString& name, int imageIndex)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(entry(FControlHints, name));
    button->setAutoRaise(true);
    // Kept on the button so that setImages can be called again later and still find each button's
    // image.
    button->setProperty("imageIndex", imageIndex);
    // The name is captured by value: the reference passed in is gone by the time of a click.
    connect(button, &QToolButton::clicked, this, [this, name] {
        platform::Application::guarded([&] {
            buttonClicked(name);
            return true;
        });
    });
    addWidget(button)->setObjectName(u"act"_s + name);
    m_buttons << button;
    return button;
}

QLabel* TPaginationBar::addLabel(const QString& name)
{
    auto* label = new QLabel(entry(FLabelCaptions, name), this);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(4, 0, 2, 0);
    addWidget(label)->setObjectName(u"act"_s + name);
    return label;
}

QLineEdit* TPaginationBar::addCount(const QString& name)
{
    auto* edit = new QLineEdit(u"0"_s, this);
    edit->setObjectName(name);
    edit->setToolTip(entry(FControlHints, name));
    edit->setReadOnly(true);
    edit->setFixedWidth(59);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setBackgroundRole(QPalette::Button);
    // A line edit fills itself with the Base colour; taking the Button colour for it makes the
    // read-only count look like part of the bar.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    addWidget(edit)->setObjectName(u"act"_s + name);
    return edit;
}

// The first entry with the name wins; a name not in the list gives an empty string.
QString TPaginationBar::entry(const QStringList& list, const QString& name) const
{
    const QString prefix = name + u'=';
    for (const QString& line : list) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

void TPaginationBar::setImages(const QList<QIcon>& images)
{
    // Ordered by image index: first, previous, next, last, go to, reload. An index added in the
    // constructor needs an entry here too.
    static const QStyle::StandardPixmap kFallback[]
        = { QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
              QStyle::SP_MediaSkipForward, QStyle::SP_ArrowForward, QStyle::SP_BrowserReload };
    for (QToolButton* button : std::as_const(m_buttons)) {
        const int index = button->property("imageIndex").toInt();
        // Decided for each button: with four images, indexes 0 to 3 use them and 4 and 5 fall back
        // to the standard icons.
        button->setIcon(index < images.size() ? images.at(index) : style()->standardIcon(kFallback[index]));
    }
}

void TPaginationBar::buttonClicked(const QString& name)
{
    const platform::WaitCursor cursor;
    if (!FPagination)
        return;
    // Reload does not keep the current page: like the first-page button it loads page 1.
    if (name == u"btnRefreshPage" || name == u"btnFirstPage")
        FPagination->FirstPage();
    else if (name == u"btnPreviousPage")
        FPagination->PreviousPage();
    else if (name == u"btnNextPage")
        FPagination->NextPage();
    else if (name == u"btnLastPage")
        FPagination->LastPage();
    else if (name == u"btnGotoPage")
        FPagination->GotoPage(FspePage->value());
    // Reached only when the move returns normally; if it throws, the fields keep their earlier
    // values.
    refresh();
}

void TPaginationBar::GoToRecord(qint64 RecordNumber)
{
    const platform::WaitCursor cursor;
    if (!FPagination)
        return;
    // The pager counts in int; the casts keep the low 32 bits, so 4294967301 arrives as 5.
    FPagination->GotoRecord(qint32(quint32(quint64(RecordNumber))));
    refresh();
}

void TPaginationBar::Empty()
{
    if (!FPagination)
        return;
    // The pager asks no handler here, so unlike the other two paths this one sets no wait cursor.
    FPagination->Empty();
    refresh();
}

// Callers must have checked the pager, since it is used here without a test.
void TPaginationBar::refresh()
{
    // The maximum goes first, because setValue cuts to the current range: with the old maximum 3,
    // page 7 of 10 would show as 3. No handler is connected to the field here, so setting it loads
    // nothing.
    FspePage->setMaximum(std::max(FPagination->PageCount(), 1));
    FspePage->setValue(FPagination->Page());
    FedtPagesCount->setText(QString::number(FPagination->PageCount()));
    FedtRecordsCount->setText(QString::number(FPagination->RecordCount()));
}
