#include "platform/widgets/GuiPlatform.h"

#include "platform/widgets/FieldNames.h"
#include "platform/widgets/QtCursorDriver.h"
#include "platform/widgets/QtMessageBoxPresenter.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace platform::widgets {

void installGuiPlatform()
{
    MessageBoxes::setPresenter(std::make_unique<QtMessageBoxPresenter>());
    ScreenCursor::setDriver(std::make_unique<QtCursorDriver>());
    installQtCzech();
    installFieldNames();
}

bool installQtCzech()
{
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* const loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(u"qtbase_cs"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

} // namespace platform::widgets
