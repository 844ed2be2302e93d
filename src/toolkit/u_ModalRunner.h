#pragma once

#include <QDialog>
#include <functional>

namespace registers {
// Every modal window a register opens (edit dialogs, pickers, administrators' dialogs) runs
// through here, so tests answer them in place of a user.
using ModalRunner = std::function<int(QDialog& window)>;
int execModal(QDialog& window);
// Room in a title bar beside the title: the window's icon and its buttons.
inline constexpr int TitleBarRoom = 140;
// Makes a small window wide enough that the window manager shows its whole title.
void fitTitle(QDialog& window);
// Tests only; an empty runner restores exec().
void setModalRunner(ModalRunner runner);
} // namespace registers
