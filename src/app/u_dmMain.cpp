/*
 * Emits showLogin once per arming, after a short delay, and keeps the global dmMain pointing at
 * the latest instance until that instance is destroyed.
 */
#include "app/u_dmMain.h"

#include <QTimer>

using namespace Qt::StringLiterals;

TdmMain* dmMain = nullptr;

TdmMain::TdmMain(QObject* owner)
    : QObject(owner)
    , TimerShowLogin(new QTimer(this))
{
    setObjectName(u"dmMain"_s);
    TimerShowLogin->setObjectName(u"TimerShowLogin"_s);
    TimerShowLogin->setInterval(LoginDelayMs);
    connect(TimerShowLogin, &QTimer::timeout, this, &TdmMain::TimerShowLoginTimer);
    dmMain = this;
}

TdmMain::~TdmMain()
{
    if (dmMain == this)
        dmMain = nullptr;
}

void TdmMain::armLoginTimer()
{
    TimerShowLogin->start();
}

void TdmMain::TimerShowLoginTimer()
{
    // The timer repeats by default. It is stopped before the signal because a login dialog runs
    // its own event loop, in which further ticks would arrive.
    TimerShowLogin->stop();
    emit showLogin();
}
