#include "app/u_frmMain.h"

#include "app/u_dmApp.h"
#include "app/u_dmMain.h"
#include "platform/BuildInfo.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmMain* frmMain = nullptr;

namespace {

QLabel* statusPanel(const char* name, const QString& text, int width)
{
    auto* const panel = new QLabel(text);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setMinimumWidth(width);
    return panel;
}

} // namespace

QString TfrmMain::caption()
{
    return platform::applicationTitle();
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent)
    , lblTestInfo(new QLabel(u"Testovací prostředí"_s))
    , m_mdiArea(new QMdiArea)
    , pnlConnect(statusPanel("pnlConnect", u"Připojení:odpojen"_s, 100))
    , pnlServer(statusPanel("pnlServer", u"Verze serveru:"_s, 150))
    , pnlUser(statusPanel("pnlUser", u"Uživatel:"_s, 200))
{
    setObjectName(u"frmMain"_s);
    setWindowTitle(caption() + u" ["_s + platform::fileVersion() + QLatin1Char(']'));
    resize(1020, 629);

    lblTestInfo->setObjectName(u"lblTestInfo"_s);
    lblTestInfo->setAlignment(Qt::AlignCenter);
    lblTestInfo->setStyleSheet(u"QLabel { color: red; background: white; font-weight: bold; }"_s);
    QFont bannerFont(u"Tahoma"_s);
    bannerFont.setPixelSize(27);
    bannerFont.setBold(true);
    lblTestInfo->setFont(bannerFont);
    lblTestInfo->setVisible(dmApp && dmApp->testEnvironment());

    m_mdiArea->setObjectName(u"mdiArea"_s);
    m_mdiArea->setBackground(Qt::white);

    auto* const client = new QWidget;
    auto* const layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblTestInfo);
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(client);

    statusBar()->setObjectName(u"sbMain"_s);
    statusBar()->addWidget(pnlConnect);
    statusBar()->addWidget(pnlServer);
    statusBar()->addWidget(pnlUser);

    createActions();
    m_mdiArea->viewport()->installEventFilter(this);
    updateBackground();

    if (dmApp) {
        connect(dmApp, &TdmAppSession::connectionStateChanged, this, &TfrmMain::PanelConnect);
        connect(dmApp, &TdmAppSession::serverInfoChanged, this, &TfrmMain::PanelServer);
        connect(dmApp, &TdmAppSession::userInfoChanged, this, &TfrmMain::PanelUser);
    }

    frmMain = this;
    UpdateControls();
    if (dmMain) {
        connect(dmMain, &TdmMain::showLogin, this, [this] { action(u"actLogin"_s)->trigger(); });
        dmMain->armLoginTimer();
    }
}

TfrmMain::~TfrmMain()
{
    freeCodeLists();
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::PanelConnect(const QString& ConnectText)
{
    pnlConnect->setText(ConnectText);
}

void TfrmMain::PanelServer(const QString& ServerText)
{
    pnlServer->setText(ServerText);
}

void TfrmMain::PanelUser(const QString& UserText)
{
    pnlUser->setText(UserText);
}
