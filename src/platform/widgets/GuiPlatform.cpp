/*
 * Connects the platform's message boxes and screen cursor to their Qt versions and sets up Qt's
 * Czech texts and the naming of fields. The Czech texts come from two translators: the
 * distribution's catalogue and a small table asked before it.
 */
#include "platform/widgets/GuiPlatform.h"

#include "platform/widgets/FieldNames.h"
#include "platform/widgets/QtCursorDriver.h"
#include "platform/widgets/QtMessageBoxPresenter.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace platform::widgets {

namespace {

// Qt's texts that the distribution's Czech catalogue lacks, in our own words: the type of a folder
// and of a drive in the file dialogs' "Typ" column.
class QtCzechAdditions : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The base class answers true when no file is loaded, and the table would pass for a
    // translator without texts.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
        int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Text {
            const char* context;
            const char* source;
            const char* czech;
        };
        static const Text texts[] = {
            { "QAbstractFileIconProvider", "Folder", "Složka" },
            { "QAbstractFileIconProvider", "File Folder", "Složka" },
            { "QAbstractFileIconProvider", "Drive", "Jednotka" },
            { "QAbstractFileIconProvider", "File", "Soubor" },
        };
        for (const Text& t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.czech);
        // A null string means no translation here, and Qt goes on to ask the catalogue.
        return {};
    }
};

} // namespace

// The application object must exist by now: the translators become its children, and
// installFieldNames() does nothing without it.
void installGuiPlatform()
{
    MessageBoxes::setPresenter(std::make_unique<QtMessageBoxPresenter>());
    ScreenCursor::setDriver(std::make_unique<QtCursorDriver>());
    installQtCzech();
    installFieldNames();
}

bool installQtCzech()
{
    // Set only after success, so a failed call can be repeated, while a later one installs nothing
    // twice.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* const loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(u"qtbase_cs"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    // Asked before the catalogue: it answers only what the catalogue lacks.
    QCoreApplication::installTranslator(new QtCzechAdditions(QCoreApplication::instance()));
    translator = loaded;
    return true;
}

} // namespace platform::widgets
