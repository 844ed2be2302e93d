// The main window's window menu and its background: the picture, the logos and the user info.
#include "app/u_dmApp.h"
#include "app/u_frmMain.h"

#include <QAction>
#include <QEvent>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Painted at a fixed 2000 by 704 pixels and never scaled: updateBackground() centres it, so a
// smaller area crops it and a larger one shows white around it.
QPixmap backgroundPicture()
{
    QPixmap picture(2000, 704);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 704);
    sky.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    sky.setColorAt(1, QColor(0xdd, 0xe6, 0xf0));
    painter.fillRect(picture.rect(), sky);
    QFont font(u"Tahoma"_s);
    font.setPixelSize(160);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xc8, 0xd4, 0xe2));
    painter.drawText(picture.rect(), Qt::AlignCenter, u"Kormid"_s);
    return picture;
}

QPixmap textPicture(QSize size, const QString& text, QColor colour)
{
    QPixmap picture(size);
    // A new QPixmap has undefined content, so without this fill the text would stand on garbage
    // instead of letting the background show through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QFont font(u"Tahoma"_s);
    // Integer division: a height of 29 gives a 14 pixel font, a height of 50 gives 25.
    font.setPixelSize(size.height() / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

} // namespace

void TfrmMain::createWindowMenu()
{
    m_windowMenu = menuBar()->addMenu(u"Okno"_s);
    m_windowMenu->setObjectName(u"miWindows"_s);
    m_windowMenu->menuAction()->setObjectName(u"miWindows"_s);
    QAction* const cascade = m_windowMenu->addAction(u"Kaskáda"_s);
    cascade->setObjectName(u"miWindowsCascade"_s);
    connect(cascade, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    QAction* const tile = m_windowMenu->addAction(u"Dlaždice"_s);
    tile->setObjectName(u"miWindowsTile"_s);
    connect(tile, &QAction::triggered, m_mdiArea, &QMdiArea::tileSubWindows);
    m_windowMenu->addSeparator();
    // The list of open windows is rebuilt each time the menu opens.
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] {
        // Entries 0 to 2 are the cascade and tile actions and the separator, so deletion starts at
        // 3; another fixed entry must raise that number. The list is a copy, so the indexes hold
        // while actions are deleted.
        const auto actions = m_windowMenu->actions();
        for (qsizetype i = 3; i < actions.size(); ++i)
            delete actions.at(i);
        int number = 0;
        for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
            if (sub->isHidden())
                continue;
            // Only windows that are not hidden are numbered, so the numbers have no gaps. The
            // first digit becomes the access key: window 3 gives "&3 title".
            QAction* const entry = m_windowMenu->addAction(u"&%1 %2"_s.arg(++number).arg(sub->windowTitle()));
            entry->setObjectName(u"miWindow%1"_s.arg(number));
            entry->setCheckable(true);
            entry->setChecked(sub == m_mdiArea->activeSubWindow());
            connect(entry, &QAction::triggered, this, [this, sub] { showChild(sub); });
        }
    });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // At this point the viewport already has its new size, so updateBackground() can read it. The
    // event still goes on to the base class.
    if (watched == m_mdiArea->viewport() && event->type() == QEvent::Resize)
        updateBackground();
    return QMainWindow::eventFilter(watched, event);
}

// The pictures keep their places as the client area changes: the background centred, the
// logo at the bottom left, the banner at the bottom right and the user info at the top right.
void TfrmMain::updateBackground()
{
    // The three pictures are built on the first call, when the application object that QPixmap
    // needs exists, and are reused on later resizes.
    static const QPixmap picture = backgroundPicture();
    static const QPixmap logo
        = textPicture({ 195, 29 }, u"Statutární město Kormid"_s, QColor(0x1f, 0x3b, 0x73));
    static const QPixmap banner
        = textPicture({ 540, 50 }, u"Projektové řízení města Kormid"_s, QColor(0x2b, 0x5f, 0x9e));
    const QSize client = m_mdiArea->viewport()->size();
    if (client.isEmpty())
        return;
    QPixmap background(client);
    background.fill(Qt::white);
    QPainter painter(&background);
    // For a client area of 1200 by 700 the picture starts at -400, -2, so an equal part is cut off
    // on opposite sides.
    painter.drawPixmap(
        (client.width() - picture.width()) / 2, (client.height() - picture.height()) / 2, picture);
    painter.drawPixmap(0, client.height() - logo.height() - 10, logo);
    painter.drawPixmap(client.width() - banner.width() - 10, client.height() - banner.height() - 10, banner);

    QTextDocument userInfo;
    QFont font(u"Tahoma"_s);
    font.setPixelSize(11);
    userInfo.setDefaultFont(font);
    userInfo.setHtml(u"<b><u>Informace pro uživatele</u></b><br><br>"_s
        + (dmApp ? dmApp->getMess(u"dmApp\\UserInfo"_s) : QString()));
    // Short text keeps its natural width, longer text wraps at 360 pixels. With a 1000 pixel
    // client and a width of 360 the text starts at x = 635, leaving 5 pixels on the right.
    userInfo.setTextWidth(std::min(360.0, userInfo.idealWidth()));
    painter.translate(client.width() - userInfo.textWidth() - 5, 0);
    userInfo.drawContents(&painter);
    painter.end();
    m_mdiArea->setBackground(background);
}
