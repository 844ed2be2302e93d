/*
 * Turns an unhandled exception into a modal report. The handler set at installation passes errors,
 * with or without a thread origin, to report(), which examines them and runs the dialog through
 * ShowException(). Showing the dialog posts an event that builds the slower detail part, and only
 * then can the report be mailed. One shared flag marks an open report, and errors arriving
 * meanwhile go to a plain box. Termination bypasses the dialog and writes to stderr and the log.
 */
#include "app/u_ErrorDialog.h"

#include "app/u_dmApp.h"
#include "platform/BuildInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QUrlQuery>
#include <QtMath>
#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace platform::detail {
extern bool throwHookLinked;
}

namespace {

// Types from QEvent::User upwards are free for applications, and QObject::event() hands them to
// customEvent().
constexpr auto kDetailsEvent = static_cast<QEvent::Type>(QEvent::User + 0x100);
// Also the height of the collapsed dialog, so the bevel and everything below it fall outside the
// window.
constexpr int kBevelTop = 119;
constexpr int kDetailsTop = 129;
constexpr int kTextLeft = 56;
constexpr int kTextTop = 8;
constexpr int kIconSize = 32;

// True from just before the dialog is built until it has closed; read and written through
// report().
bool g_reportShowing = false;
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;
QString g_supportAddress = u"podpora@kormid.example"_s;
std::function<void(const QString&)> g_plainBox;

// A message that could not be shown in a report: the platform's plain error box.
QString plainMessage(std::exception_ptr error)
{
    // A std exception is represented by its message; for anything else the class name stands in.
    const ExceptionFacts facts = ErrorReport::examine(error, std::nullopt);
    return facts.isStdException ? facts.message : facts.className;
}

[[noreturn]] void terminateWithReport()
{
    // Whatever escaped a thread or a destructor: leave its report on stderr before ending.
    if (auto error = std::current_exception()) {
        const ExceptionFacts facts = ErrorReport::examine(error, std::nullopt);
        const QString text
            = ErrorReport::shortText(facts) + u"\r\n"_s + ErrorReport::headerLines(facts).join(u"\r\n"_s);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // The log is written only if dmApp is set; stderr has already received the text by then.
        if (dmApp)
            dmApp->AddToLogError(TLogSource(u"TExceptionDialog"_s), u"terminate"_s, text);
    }
    // A terminate handler must not return, so the process ends here without calling the previous
    // handler.
    std::abort();
}

QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

void installExceptionDialog()
{
    // Installing twice would save terminateWithReport as its own predecessor, and removal would
    // then restore it instead of the earlier handler.
    if (g_installed)
        return;
    // Reading the hook's flag keeps its object, and so the throw hook, in the program.
    g_installed = platform::detail::throwHookLinked;
    platform::Application::setExceptionHandler(
        [](std::exception_ptr error, const std::optional<platform::ThreadOrigin>& thread) {
            // The thread origin is present only for errors from a thread; it is passed on so the
            // report can include it.
            if (thread)
                TExceptionDialog::ExceptionThreadHandler(error, *thread);
            else
                TExceptionDialog::ExceptionHandler(error);
        });
    g_previousTerminate = std::set_terminate(terminateWithReport);
}

void removeExceptionDialog()
{
    if (!g_installed)
        return;
    platform::Application::setExceptionHandler({});
    std::set_terminate(g_previousTerminate);
    g_installed = false;
}

TExceptionDialog::TExceptionDialog(QWidget* owner)
    : QDialog(owner)
    , m_okBtn(makeButton(u"&OK"_s, "OkBtn", this))
    , m_sendBtn(makeButton(u"&Odeslat"_s, "SendBtn", this))
    , m_detailsBtn(makeButton(u"&Detail"_s, "DetailsBtn", this))
    , m_icon(new QLabel(this))
    , m_textMemo(new QPlainTextEdit(this))
    , m_bevelDetails(new QFrame(this))
    , m_detailsMemo(new QPlainTextEdit(this))
{
    setObjectName(u"ExceptionDialog"_s);
    setWindowTitle(u"%1 - chyba aplikace"_s.arg(platform::applicationTitle()));
    setMinimumWidth(200);
    m_sendBtn->setToolTip(u"Send bug report using default mail client"_s);
    m_detailsBtn->setToolTip(u"Show or hide additional information"_s);
    // Stays off until createDetails() has run.
    m_detailsBtn->setEnabled(false);
    m_okBtn->setDefault(true);
    m_textMemo->setObjectName(u"TextMemo"_s);
    m_textMemo->setReadOnly(true);
    m_textMemo->setFrameShape(QFrame::NoFrame);
    QPalette memoPalette = m_textMemo->palette();
    // The memo takes the window's background, so the message looks like a label yet can still be
    // selected.
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
    m_textMemo->setPalette(memoPalette);
    m_textMemo->setToolTip(u"Use Ctrl+C to copy the report to the clipboard"_s);
    m_bevelDetails->setObjectName(u"BevelDetails"_s);
    m_bevelDetails->setFrameShape(QFrame::HLine);
    m_bevelDetails->setFrameShadow(QFrame::Sunken);
    m_detailsMemo->setObjectName(u"DetailsMemo"_s);
    m_detailsMemo->setReadOnly(true);
    m_detailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont courier(u"Courier New"_s, 8);
    // If Courier New is not installed, the hint makes Qt look for another fixed-width font.
    courier.setStyleHint(QFont::Monospace);
    m_detailsMemo->setFont(courier);
    // The system icon size, not the style's: a larger icon would not fit left of the text.
    m_icon->setObjectName(u"ErrorIcon"_s);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(kIconSize));
    // The left edge is 56 - 32 - 15 = 9, which leaves 15 pixels between the icon and the text.
    m_icon->setGeometry(kTextLeft - kIconSize - 15, kTextTop, kIconSize, kIconSize);

    connect(m_okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_sendBtn, &QPushButton::clicked, this, &TExceptionDialog::SendBtnClick);
    connect(m_detailsBtn, &QPushButton::clicked, this, &TExceptionDialog::DetailsBtnClick);
    // Key presses go to the focused widget first, so Ctrl+C is caught on the children as well as
    // on the dialog. This must follow the creation of all child widgets, as later ones would get
    // no filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    installEventFilter(this);

    // The size must be set before collapsing: m_detailsVisible starts as true, so
    // setDetailsVisible(false) saves the current height, 283, as the one to restore when the
    // details are first opened.
    resize(483, 283);
    m_fullHeight = 283;
    setDetailsVisible(false);
}

void TExceptionDialog::ExceptionHandler(std::exception_ptr error)
{
    report(error, std::nullopt);
}

void TExceptionDialog::ExceptionThreadHandler(std::exception_ptr error, const platform::ThreadOrigin& thread)
{
    report(error, thread);
}

void TExceptionDialog::report(std::exception_ptr error, const std::optional<platform::ThreadOrigin>& thread)
{
    if (!error)
        return;
    // The open dialog runs its own event loop, in which another error can arrive. It gets a plain
    // box instead of a second report on top of the first.
    if (g_reportShowing) {
        showPlain(plainMessage(error));
        return;
    }
    const ExceptionFacts facts = ErrorReport::examine(error, thread);
    g_reportShowing = true;
    // The destructor resets the flag even if ShowException() throws; otherwise later errors would
    // all end up in the plain box.
    struct Clear {
        ~Clear() { g_reportShowing = false; }
    } clear;
    ShowException(facts);
}

void TExceptionDialog::ShowException(const ExceptionFacts& facts)
{
    TExceptionDialog dialog(QApplication::activeWindow());
    dialog.m_facts = facts;
    dialog.m_shortText = ErrorReport::shortText(facts);
    // The memo gets plain line feeds, while m_shortText keeps its CRLF ends for the clipboard and
    // the mail.
    dialog.m_textMemo->setPlainText(
        QString(dialog.m_shortText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    dialog.adjustTextScrollBars();
    // The header lines are available at once; createDetails() later appends the rest to the same
    // list.
    dialog.m_details = ErrorReport::headerLines(facts);
    dialog.m_detailsMemo->setPlainText(dialog.m_details.join(QLatin1Char('\n')));
    dialog.exec();
}

bool TExceptionDialog::reportShowing()
{
    return g_reportShowing;
}

void TExceptionDialog::setSupportAddress(const QString& address)
{
    // A blank address is ignored, so the one in force stays.
    if (!address.trimmed().isEmpty())
        g_supportAddress = address.trimmed();
}

QString TExceptionDialog::supportAddress()
{
    return g_supportAddress;
}

void TExceptionDialog::setPlainErrorBox(std::function<void(const QString&)> box)
{
    g_plainBox = std::move(box);
}

void TExceptionDialog::showPlain(const QString& message)
{
    if (g_plainBox) {
        g_plainBox(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), platform::applicationTitle(), message);
}

QString TExceptionDialog::ReportAsText() const
{
    // The short text is closed with CRLF if it lacks one, then come an empty line and the details.
    // With short text "A" and one detail line "b" the result is "A\r\n\r\nb\r\n". Before
    // createDetails() has finished, only the header lines follow.
    QString text = m_shortText;
    if (!text.endsWith(QLatin1String("\r\n")))
        text += QLatin1String("\r\n");
    text += QLatin1String("\r\n");
    for (const QString& line : m_details)
        text += line + QLatin1String("\r\n");
    return text;
}

void TExceptionDialog::setDetailsVisible(bool visible)
{
    QString caption = m_detailsBtn->text();
    // Removes the arrows of the previous state, so "&Detail >>" becomes "&Detail" again before new
    // ones are added.
    caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    caption = caption.trimmed();
    if (visible) {
        // The height limits must be lifted before resize(), which would otherwise be held to the
        // collapsed 119 pixels. The new minimum is 119 + 100 = 219.
        setMinimumHeight(m_nonDetailsHeight + 100);
        const QScreen* screen = this->screen();
        setMaximumHeight(screen ? screen->availableGeometry().height() : QWIDGETSIZE_MAX);
        m_detailsBtn->setText(u"<< "_s + caption);
        resize(width(), m_fullHeight);
    } else {
        // The height is saved only when the details were open, and before the limits below shrink
        // the window, so reopening restores the user's last size.
        if (m_detailsVisible)
            m_fullHeight = height();
        m_detailsBtn->setText(caption + u" >>"_s);
        if (m_nonDetailsHeight == 0)
            m_nonDetailsHeight = kBevelTop;
        // Equal minimum and maximum fix the height; the width can still be changed.
        setMinimumHeight(m_nonDetailsHeight);
        setMaximumHeight(m_nonDetailsHeight);
        resize(width(), m_nonDetailsHeight);
    }
    m_detailsVisible = visible;
    m_detailsMemo->setEnabled(visible);
    m_detailsMemo->setVisible(visible);
    layoutControls();
}

void TExceptionDialog::CopyReportToClipboard()
{
    QGuiApplication::clipboard()->setText(ReportAsText());
}

void TExceptionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_sendBtn->setEnabled(false);
    QApplication::beep();
    // The detail report takes a moment; build it once the dialog is on the screen.
    QCoreApplication::postEvent(this, new QEvent(kDetailsEvent));
}

void TExceptionDialog::customEvent(QEvent* event)
{
    if (event->type() != kDetailsEvent) {
        QDialog::customEvent(event);
        return;
    }
    // Paints at once, because createDetails() keeps the event loop busy until it is done.
    repaint();
    createDetails();
}

void TExceptionDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
    // Must follow layoutControls(): the memo's new width decides how the text wraps and whether it
    // needs a scroll bar.
    adjustTextScrollBars();
}

bool TExceptionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the memo, so Ctrl+C copies the whole report even when
        // only some text is selected.
        if (key->key() == Qt::Key_C && key->modifiers().testFlag(Qt::ControlModifier)) {
            CopyReportToClipboard();
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TExceptionDialog::SendBtnClick()
{
    // The report is still open here, so a failed start of the mail client is told in the plain
    // box.
    if (!QDesktopServices::openUrl(ErrorReport::mailUrl(g_supportAddress, ReportAsText())))
        showPlain(u"Poštovního klienta se nepodařilo spustit."_s);
}

void TExceptionDialog::DetailsBtnClick()
{
    setDetailsVisible(!m_detailsVisible);
}

void TExceptionDialog::createDetails()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_detailsMemo->setUpdatesEnabled(false);
    try {
        // If this throws, m_details still holds the header lines, and the button below is not
        // enabled.
        m_details << ErrorReport::detailLines(m_facts);
        m_detailsMemo->setPlainText(m_details.join(QLatin1Char('\n')));
        m_detailsMemo->moveCursor(QTextCursor::Start);
        m_sendBtn->setEnabled(true);
    } catch (...) {
        // A report that cannot be completed still shows what it has; only sending stays off.
        logCaught(this, u"createDetails"_s);
    }
    // Set after a failure too: it tells that the attempt is over, not that the details are
    // complete.
    m_detailsBuilt = true;
    m_detailsMemo->setUpdatesEnabled(true);
    m_okBtn->setEnabled(true);
    m_detailsBtn->setEnabled(true);
    m_okBtn->setFocus();
    QApplication::restoreOverrideCursor();
}

void TExceptionDialog::adjustTextScrollBars()
{
    // Measured on the memo's own size: its viewport is not laid out before the dialog shows.
    const QRect client = m_textMemo->contentsRect();
    const int margin = qCeil(m_textMemo->document()->documentMargin());
    // The memo wraps inside its document margin, so both sides are taken off the width. With a 336
    // by 105 memo and a margin of 4, the text is measured at 328 wide and gets a scroll bar once
    // it is taller than 97.
    const QRect text
        = m_textMemo->fontMetrics().boundingRect(QRect(0, 0, client.width() - 2 * margin, QWIDGETSIZE_MAX),
            Qt::TextWordWrap, m_textMemo->toPlainText());
    m_textMemo->setVerticalScrollBarPolicy(
        text.height() + 2 * margin > client.height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TExceptionDialog::layoutControls()
{
    // At the initial width of 483 the buttons start at 400 and the text memo is 400 - 56 - 8 = 336
    // wide. At the minimum width of 200 it still gets 53, above the floor of 40.
    const int buttonLeft = width() - 75 - 8;
    m_okBtn->setGeometry(buttonLeft, 8, 75, 25);
    m_sendBtn->setGeometry(buttonLeft, 38, 75, 25);
    m_detailsBtn->setGeometry(buttonLeft, 68, 75, 25);
    m_textMemo->setGeometry(kTextLeft, kTextTop, std::max(40, buttonLeft - kTextLeft - 8), 105);
    m_bevelDetails->setGeometry(0, kBevelTop, width(), 2);
    // At height 283 the memo gets 283 - 129 - 3 = 151; collapsed to 119 the sum is negative, so it
    // is held at 0.
    m_detailsMemo->setGeometry(4, kDetailsTop, width() - 8, std::max(0, height() - kDetailsTop - 3));
}
