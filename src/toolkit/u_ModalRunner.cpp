#include "toolkit/u_ModalRunner.h"

#include "app/u_dmApp.h"
#include "platform/EditKey.h"
#include "platform/widgets/ScreenFit.h"

#include <QFontMetrics>
#include <QScreen>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
registers::ModalRunner& modalRunner()
{
    static registers::ModalRunner runner;
    return runner;
}

// A window's edit key, a child of the window, so that it goes with it; its writes stop carrying it
// then.
class TEditKeyHolder : public QObject {
public:
    explicit TEditKeyHolder(QDialog& window)
        : QObject(&window)
        , key(std::make_shared<platform::EditKey>())
    {
        setObjectName(u"kormidEditKey"_s);
    }
    ~TEditKeyHolder() override
    {
        if (dmApp && dmApp->conConnection().editKey() == key)
            dmApp->conConnection().setEditKey(nullptr);
    }
    const std::shared_ptr<platform::EditKey> key;
};

TEditKeyHolder& holderOf(QDialog& window)
{
    auto* holder = dynamic_cast<TEditKeyHolder*>(
        window.findChild<QObject*>(u"kormidEditKey"_s, Qt::FindDirectChildrenOnly));
    return holder ? *holder : *new TEditKeyHolder(window);
}

} // namespace

platform::EditKey& registers::editKeyOf(QDialog& window)
{
    return *holderOf(window).key;
}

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
    platform::widgets::fitToScreen(window);
    TEditKeyHolder& holder = holderOf(window);
    if (dmApp)
        dmApp->conConnection().setEditKey(nullptr);
    // A copy, so a runner may set the next one while it runs.
    const registers::ModalRunner runner = modalRunner();
    const int result = runner ? runner(window) : window.exec();
    if (result == QDialog::Accepted && dmApp) {
        holder.key->beginAttempt();
        dmApp->conConnection().setEditKey(holder.key);
    }
    return result;
}

void registers::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}
