#pragma once

#include <QObject>

class QTimer;

// Opens the login window once the message loop runs: the main window arms the timer at its
// creation, and 100 ms later showLogin() fires once.
class TdmMain : public QObject {
    Q_OBJECT

public:
    static constexpr int LoginDelayMs = 100;

    explicit TdmMain(QObject* owner = nullptr);
    ~TdmMain() override;

    void armLoginTimer();
    QTimer* timerShowLogin() const { return TimerShowLogin; }

signals:
    // The main window runs its login action on it.
    void showLogin();

private:
    void TimerShowLoginTimer();

    QTimer* const TimerShowLogin;
};

extern TdmMain* dmMain;
