/*
 * Checks that the main window's status labels follow the session's signals. Each test emits the
 * signals on dmApp itself and compares the label texts afterwards. PaintedTexts, an event filter
 * on one label, also records the text at each paint event, so a test can tell a label that was
 * drawn from one that was only set.
 */
#include "MainWindowFixture.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

class SessionMainWindow : public MainWindowFixture { };

} // namespace

TEST_F(SessionMainWindow, StatusPanelsShowWhatTheSessionReports)
{
    const struct {
        const char* panel;
        void (TdmAppSession::*signal)(const QString&);
        QString text;
    } cases[] = {
        { "pnlConnect", &TdmAppSession::connectionStateChanged, u"Připojení:připojen"_s },
        { "pnlServer", &TdmAppSession::serverInfoChanged, u"Verze serveru:2.1"_s },
        { "pnlUser", &TdmAppSession::userInfoChanged, u"Uživatel:Jana Nováková"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        // No event is processed between the emit and the check, so a queued connection would still
        // show the old text here.
        emit(dmApp->*c.signal)(c.text);
        EXPECT_EQ(window().findChild<QLabel*>(QLatin1String(c.panel))->text(), c.text);
    }
}

namespace {

// The texts a panel had each time it was painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* panel)
        : m_panel(panel)
    {
        panel->installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_panel && event->type() == QEvent::Paint)
            texts << m_panel->text();
        return false;
    }

private:
    QLabel* const m_panel;
};

} // namespace

TEST_F(SessionMainWindow, ConnectionPanelIsPaintedWhileTheEventLoopWaitsForTheServer)
{
    window().show();
    settle();
    auto* const panel = window().findChild<QLabel*>(u"pnlConnect"_s);
    // Installed only after the window has settled, so that the paints of its first showing are not
    // recorded.
    PaintedTexts painted(panel);
    // A call blocks the user-interface thread between these two: no event is processed.
    emit dmApp->connectionStateChanged(u"Připojení:připojen"_s);
    // An update() would only schedule a paint and leave this list empty; the label has to repaint
    // within the emit.
    EXPECT_EQ(painted.texts, QStringList { u"Připojení:připojen"_s });
    emit dmApp->connectionStateChanged(u"Připojení:odpojen"_s);
    EXPECT_EQ(painted.texts, (QStringList { u"Připojení:připojen"_s, u"Připojení:odpojen"_s }));
}

TEST_F(SessionMainWindow, ServerAndUserPanelsKeepTheirTextsAfterLogout)
{
    logIn({ u"Role_I_Am_Contact"_s });
    emit dmApp->serverInfoChanged(u"Verze serveru:2.1"_s);
    emit dmApp->userInfoChanged(u"Uživatel:Jana Nováková"_s);
    window().UpdateControls();
    window().action(u"actLogout"_s)->trigger();
    settle();
    // Without a completed logout the unchanged texts below would prove nothing.
    ASSERT_FALSE(dmApp->ServerConnected());
    // They hold until the next login writes them again.
    EXPECT_EQ(window().findChild<QLabel*>(u"pnlServer"_s)->text(), u"Verze serveru:2.1"_s);
    EXPECT_EQ(window().findChild<QLabel*>(u"pnlUser"_s)->text(), u"Uživatel:Jana Nováková"_s);
}
