#pragma once

#include <QMainWindow>

class QLabel;
class QMdiArea;

// The MDI frame of the program: the MDI area, the status bar and the test banner.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    static QString caption();

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QMdiArea* mdiArea() const { return m_mdiArea; }

    // Status panels 0, 1 and 2: connection, server version, user.
    void PanelConnect(const QString& ConnectText);
    void PanelServer(const QString& ServerText);
    void PanelUser(const QString& UserText);

private:
    QLabel* const lblTestInfo;
    QMdiArea* const m_mdiArea;
    QLabel* const pnlConnect;
    QLabel* const pnlServer;
    QLabel* const pnlUser;
};

extern TfrmMain* frmMain;
