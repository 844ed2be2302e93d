#pragma once

#include <QDialog>
#include <functional>

namespace platform {
class EditKey;
}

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
// The edit a modal window holds: made when it is first shown and kept while it lives, so that a
// save refused or unanswered and tried again from the same window is the same edit. From the
// window's OK until the next modal window or its end, the writes on the shared connection carry
// it (platform::EditKey).
platform::EditKey& editKeyOf(QDialog& window);
} // namespace registers
