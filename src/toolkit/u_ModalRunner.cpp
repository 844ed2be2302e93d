#include "toolkit/u_ModalRunner.h"

#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

namespace {
registers::ModalRunner& modalRunner()
{
    static registers::ModalRunner runner;
    return runner;
}
} // namespace

void registers::fitTitle(QDialog& window)
{
    // Title bars commonly show the title in bold, beside the window's icon and its buttons.
    QFont font = window.font();
    font.setBold(true);
    int needed = QFontMetrics(font).horizontalAdvance(window.windowTitle()) + TitleBarRoom;
    if (const QScreen* screen = window.screen())
        needed = std::min(needed, screen->availableGeometry().width());
    if (window.minimumWidth() >= needed)
        return;
    if (window.maximumWidth() < needed)
        window.setMaximumWidth(needed);
    window.setMinimumWidth(needed);
}

int registers::execModal(QDialog& window)
{
    fitTitle(window);
    // A copy, so a runner may set the next one while it runs.
    const registers::ModalRunner runner = modalRunner();
    return runner ? runner(window) : window.exec();
}

void registers::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}
