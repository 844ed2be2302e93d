#include "registers/u_ModalRunner.h"

namespace {
registers::ModalRunner& modalRunner()
{
    static registers::ModalRunner runner;
    return runner;
}
} // namespace

int registers::execModal(QDialog& window)
{
    // A copy, so a runner may set the next one while it runs.
    const registers::ModalRunner runner = modalRunner();
    return runner ? runner(window) : window.exec();
}

void registers::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}
