/*
 * Shows a list of messages one at a time in a small window at the bottom right of the primary
 * screen. The queue's noticesShown signal brings the list and its display time to showMessages;
 * noticesHidden, the close commands and the timer all end in hideMessages. The shared state is
 * m_messages with m_current, which is -1 exactly while the list is empty. Code that changes either
 * one then calls showCurrent, which brings labels and buttons into line, or hideMessages when no
 * message remains.
 */
#include "economy/u_frmQueueNotice.h"

#include "economy/u_dmQueue.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QToolButton* button(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint)
{
    // The hint doubles as the button's text, which the default icon-only style does not draw.
    // Without focus, a click on the button leaves the keyboard focus where it was.
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(12, 12));
    b->setText(hint);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TfrmQueueNotice::TfrmQueueNotice(TdmQueue* queue, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , lblMessage(new QLabel(this))
    , lblNavigation(new QLabel(this))
    , btnPrevious(button(this, u"btnPrevious"_s, QStyle::SP_ArrowLeft, u"Předchozí zpráva"_s))
    , btnNext(button(this, u"btnNext"_s, QStyle::SP_ArrowRight, u"Další zpráva"_s))
    , tmrHide(new QTimer(this))
{
    setObjectName(u"triQueueInfo"_s);
    // A notice may appear while the user is typing elsewhere; show() must not activate it and take
    // the keyboard away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The size is settled here because placeNearTray computes the position from it before the
    // window is first shown.
    setFixedSize(300, 100);
    QFont tahoma(u"Tahoma"_s);
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setAutoFillBackground(true);
    // The background fill uses the Window role and the labels draw with WindowText, so the tooltip
    // colours are copied into those two roles.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);

    auto* heading = new QLabel(u"Požadavky na synchronizaci dokumentů"_s, this);
    heading->setObjectName(u"lblHeading"_s);
    QFont bold = tahoma;
    bold.setBold(true);
    heading->setFont(bold);
    auto* menu = button(this, u"btnMenu"_s, QStyle::SP_ToolBarVerticalExtensionButton, u"Nabídka"_s);
    // The button has no action of its own: a press opens the menu at once.
    menu->setPopupMode(QToolButton::InstantPopup);
    auto* popup = new QMenu(menu);
    popup->setObjectName(u"ppmQueueInfo"_s);
    QAction* remove = popup->addAction(u"Smazat zprávu"_s, this, &TfrmQueueNotice::deleteCurrent);
    remove->setObjectName(u"actDeleteMessage"_s);
    QAction* close = popup->addAction(u"Zavřít"_s, this, &TfrmQueueNotice::hideMessages);
    close->setObjectName(u"actCloseNotice"_s);
    menu->setMenu(popup);
    auto* btnDelete = button(this, u"btnDelete"_s, QStyle::SP_TrashIcon, u"Smazat zprávu"_s);
    auto* btnClose = button(this, u"btnClose"_s, QStyle::SP_TitleBarCloseButton, u"Zavřít"_s);
    connect(btnDelete, &QToolButton::clicked, this, &TfrmQueueNotice::deleteCurrent);
    connect(btnClose, &QToolButton::clicked, this, &TfrmQueueNotice::hideMessages);
    connect(btnPrevious, &QToolButton::clicked, this, &TfrmQueueNotice::showPrevious);
    connect(btnNext, &QToolButton::clicked, this, &TfrmQueueNotice::showNext);

    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNavigation->setObjectName(u"lblNavigation"_s);

    // The heading takes the whole width; the buttons share the bottom row.
    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(menu);
    bottom->addWidget(btnDelete);
    bottom->addStretch(1);
    bottom->addWidget(btnPrevious);
    bottom->addWidget(lblNavigation);
    bottom->addWidget(btnNext);
    bottom->addSpacing(8);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(0);
    layout->addLayout(top);
    // The stretch gives the message all the height that the heading and the button row leave.
    layout->addWidget(lblMessage, 1);
    layout->addLayout(bottom);

    tmrHide->setObjectName(u"tmrHide"_s);
    tmrHide->setSingleShot(true);
    connect(tmrHide, &QTimer::timeout, this, &TfrmQueueNotice::hideMessages);
    // The queue may be null; the notice then works through direct calls to its public methods
    // alone.
    if (queue) {
        connect(queue, &TdmQueue::noticesShown, this, &TfrmQueueNotice::showMessages);
        connect(queue, &TdmQueue::noticesHidden, this, &TfrmQueueNotice::hideMessages);
    }
}

QString TfrmQueueNotice::navigationText() const
{
    // m_current is 0-based, so the first of three messages reads "1 z 3"; without messages -1 + 1
    // gives "0 z 0".
    return u"%1 z %2"_s.arg(m_current + 1).arg(m_messages.size());
}

// A new list replaces the one on show and starts again at its first message; an empty list closes
// the notice.
void TfrmQueueNotice::showMessages(const QStringList& messages, int showMs)
{
    m_messages = messages;
    m_current = messages.isEmpty() ? -1 : 0;
    m_showMs = showMs;
    if (m_messages.isEmpty()) {
        hideMessages();
        return;
    }
    // Text, button states and position are set before show(), so the window does not appear with
    // the old contents or in the old place.
    showCurrent();
    placeNearTray();
    show();
    // Starting a running timer restarts it, so a list that replaces another gets its full time.
    // Paging and deleting leave the timer alone: the time counts for the whole list, not for one
    // message.
    tmrHide->start(showMs);
}

void TfrmQueueNotice::hideMessages()
{
    // A close by hand also ends the countdown. Calling this on a hidden notice does no harm, so
    // the several routes here need no check.
    tmrHide->stop();
    m_messages.clear();
    m_current = -1;
    hide();
}

void TfrmQueueNotice::showPrevious()
{
    if (m_current > 0) {
        --m_current;
        showCurrent();
    }
}

void TfrmQueueNotice::showNext()
{
    // Also holds without messages: -1 + 1 < 0 is false, so nothing moves.
    if (m_current + 1 < m_messages.size()) {
        ++m_current;
        showCurrent();
    }
}

void TfrmQueueNotice::deleteCurrent()
{
    if (m_current < 0)
        return;
    m_messages.removeAt(m_current);
    if (m_messages.isEmpty()) {
        hideMessages();
        return;
    }
    // After the removal the same index names the following message. Only deleting the last one
    // steps back: with three messages and m_current 2, two remain and min(2, 1) gives 1.
    m_current = std::min(m_current, int(m_messages.size()) - 1);
    showCurrent();
}

void TfrmQueueNotice::showCurrent()
{
    // The index is tested first because at() must not be called with -1.
    lblMessage->setText(m_current < 0 ? QString() : m_messages.at(m_current));
    lblNavigation->setText(navigationText());
    btnPrevious->setEnabled(m_current > 0);
    btnNext->setEnabled(m_current + 1 < m_messages.size());
}

void TfrmQueueNotice::placeNearTray()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available geometry leaves out the taskbar. For an area of 1920 x 1040 at the origin,
    // right() is 1919 and bottom() 1039, so the window goes to 1611, 931.
    const QRect area = screen->availableGeometry();
    move(area.right() - width() - 8, area.bottom() - height() - 8);
}

void TfrmQueueNotice::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle given;
    // without the adjustment both would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
