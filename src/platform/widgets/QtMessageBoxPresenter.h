#pragma once

#include "platform/MessageBoxes.h"

namespace platform::widgets {

// Shows the shared boxes as modal QMessageBoxes over the active window.
class QtMessageBoxPresenter final : public MessageBoxes::Presenter {
public:
    int show(MessageBoxes::Kind kind, const QString& caption, const QString& text) override;
};

} // namespace platform::widgets
