#include "platform/widgets/GuiPlatform.h"

#include "platform/widgets/QtCursorDriver.h"
#include "platform/widgets/QtMessageBoxPresenter.h"

namespace platform::widgets {

void installGuiPlatform()
{
    MessageBoxes::setPresenter(std::make_unique<QtMessageBoxPresenter>());
    ScreenCursor::setDriver(std::make_unique<QtCursorDriver>());
}

} // namespace platform::widgets
