#pragma once

#include <QDialog>
#include <functional>

namespace registers {
// Every modal window a register opens (edit dialogs, pickers, administrators' dialogs) runs
// through here, so tests answer them in place of a user.
using ModalRunner = std::function<int(QDialog& window)>;
int execModal(QDialog& window);
// Tests only; an empty runner restores exec().
void setModalRunner(ModalRunner runner);
} // namespace registers
