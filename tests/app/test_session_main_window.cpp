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
        emit(dmApp->*c.signal)(c.text);
        EXPECT_EQ(window().findChild<QLabel*>(QLatin1String(c.panel))->text(), c.text);
    }
}
