#include "app/u_frmMain.h"

#include "app/u_dmApp.h"
#include "app/u_dmMain.h"
#include "platform/BuildInfo.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QVBoxLayout>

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
    , lblTestInfo(new QLabel(QStringLiteral("Testovací prostředí")))
    , m_mdiArea(new QMdiArea)
    , pnlConnect(statusPanel("pnlConnect", QStringLiteral("Připojení:odpojen"), 100))
    , pnlServer(statusPanel("pnlServer", QStringLiteral("Verze serveru:"), 150))
    , pnlUser(statusPanel("pnlUser", QStringLiteral("Uživatel:"), 200))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(caption() + QStringLiteral(" [") + platform::fileVersion() + QLatin1Char(']'));
    resize(1020, 629);

    lblTestInfo->setObjectName(QStringLiteral("lblTestInfo"));
    lblTestInfo->setAlignment(Qt::AlignCenter);
    lblTestInfo->setStyleSheet(
        QStringLiteral("QLabel { color: red; background: white; font-weight: bold; }"));
    QFont bannerFont(QStringLiteral("Tahoma"));
    bannerFont.setPixelSize(27);
    bannerFont.setBold(true);
    lblTestInfo->setFont(bannerFont);
    lblTestInfo->setVisible(dmApp && dmApp->testEnvironment());

    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(Qt::white);

    auto* const client = new QWidget;
    auto* const layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblTestInfo);
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(client);

    statusBar()->setObjectName(QStringLiteral("sbMain"));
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
        connect(dmMain, &TdmMain::showLogin, this, [this] { action(QStringLiteral("actLogin"))->trigger(); });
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
