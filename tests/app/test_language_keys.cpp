// Every language key a window, a register or a card can ask for is in the shipped language file:
// the delete and renew questions each declared register composes from its declaration, and every
// whole key the sources name. The sources compose no other key at run time (that one could not be
// checked), and every list declared outside a card's unit joins the catalogue this walks.
#include "app/SessionFakes.h"
#include "app/u_LanguageTexts.h"
#include "app/u_WindowCatalog.h"
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_dmQueue.h"
#include "project/u_dmProject.h"
#include "toolkit/u_Registers.h"
#include "u_SubsystemWindows.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("KORMID_SOURCE_DIR");
}

const TLanguageTexts& shipped()
{
    static const TLanguageTexts texts = [] {
        TLanguageTexts t;
        t.load(sourceDir() + u"/lang/czech.lng"_s);
        return t;
    }();
    return texts;
}

bool inLanguageFile(const QString& key)
{
    return shipped().text(key) != TLanguageTexts::notFound();
}

struct SourceFile {
    QString path; // below src/
    QString text;

    int lineOf(qsizetype offset) const { return int(text.left(offset).count(u'\n')) + 1; }
    QString at(qsizetype offset) const { return path + u':' + QString::number(lineOf(offset)); }
};

const std::vector<SourceFile>& sources()
{
    static const std::vector<SourceFile> files = [] {
        std::vector<SourceFile> all;
        const QString root = sourceDir() + u"/src/"_s;
        QDirIterator it(root, { u"*.cpp"_s, u"*.h"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all.push_back({ file.fileName().mid(root.size()), QString::fromUtf8(file.readAll()) });
        }
        return all;
    }();
    return files;
}

// The registers of every subsystem join the catalogue as the program starts.
const std::vector<const Declaration*>& everyDeclaredRegister()
{
    static const bool registered = [] {
        registerSubsystemWindows();
        TWindowCatalog::instance().clear();
        return true;
    }();
    (void)registered;
    return declaredRegisters();
}

} // namespace

TEST(LanguageKeys, TheShippedFileIsRead)
{
    ASSERT_TRUE(shipped().hasFile()) << qPrintable(sourceDir());
    ASSERT_GT(sources().size(), 100u) << "the sources are found";
}

// Delete and renew ask the key of the declaration: its own, or the window's name with
// "Delete_"/"UnDelete_" and the record word.
TEST(LanguageKeys, EveryDeclaredRegistersQuestionsAreThere)
{
    ASSERT_TRUE(shipped().hasFile());
    std::vector<const Declaration*> all = everyDeclaredRegister();
    // The economy tab's lists, one per kind of document, share the tab's window.
    // The import queue names the kind of its requests: each kind, and all of them together.
    for (const economy::EcoKind& kind : economy::ecoKinds()) {
        all.push_back(&kind.declaration);
        EXPECT_TRUE(inLanguageFile(TdmQueue::kindKey(kind.code))) << qPrintable(kind.code);
    }
    EXPECT_TRUE(inLanguageFile(TdmQueue::kindKey(u"ALL"_s)));
    // The project list window's two lists are declared by its data module, one per window.
    TestSession session;
    TdmProject projects(session);
    all.push_back(&projects.projectList());
    all.push_back(&projects.contractList());
    for (const Declaration* d : all) {
        SCOPED_TRACE(d->name.toStdString());
        if (d->has(Delete))
            EXPECT_TRUE(inLanguageFile(d->questionKey(false))) << qPrintable(d->questionKey(false));
        if (d->has(Renew))
            EXPECT_TRUE(inLanguageFile(d->questionKey(true))) << qPrintable(d->questionKey(true));
    }
}

// A key is a text literal of a section ("dmApp", "frm...", "dlg...", "rep...") and an entry. Every
// whole one is in the file; a literal that is only a section, the start of an entry or a pattern
// ("%1") is a key composed at run time, which no test could find.
TEST(LanguageKeys, EveryKeyTheSourcesNameIsThereAndNoneIsComposed)
{
    ASSERT_TRUE(shipped().hasFile());
    static const QRegularExpression key(uR"re("((?:dm|frm|dlg|rep)[A-Z%][\w%]*)\\\\([^"\\]*)")re"_s);
    static const QRegularExpression piece(uR"re("\\\\([A-Z%][^"\\]*)")re"_s);
    int whole = 0;
    for (const SourceFile& file : sources()) {
        for (auto it = key.globalMatch(file.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString entry = m.captured(2);
            const QString path = m.captured(1) + u'\\' + entry;
            if (entry.isEmpty() || entry.endsWith(u'_') || path.contains(u'%')) {
                ADD_FAILURE() << qPrintable(file.at(m.capturedStart())) << ": \"" << qPrintable(path)
                              << "\" is completed at run time; name the whole key";
                continue;
            }
            ++whole;
            EXPECT_TRUE(inLanguageFile(path))
                << qPrintable(file.at(m.capturedStart())) << ": " << qPrintable(path);
        }
        for (auto it = piece.globalMatch(file.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ADD_FAILURE() << qPrintable(file.at(m.capturedStart())) << ": the entry \""
                          << qPrintable(m.captured(1))
                          << "\" is joined to a section at run time; name the whole key";
        }
    }
    EXPECT_GT(whole, 0) << "the scan finds the keys";
}

// The walk above sees only the catalogue: every list a unit declares must be in it. A declaration
// in a dialog's unit (u_dlg...) is a card and asks no delete question.
TEST(LanguageKeys, EveryDeclaredListIsInTheCatalogue)
{
    static const QRegularExpression declared(
        uR"re(^\s*const (?:registers::)?Declaration& (\w+)\(\);)re"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression added(uR"re(addDeclaredRegisters\(([^;]*)\);)re"_s);
    static const QRegularExpression pushed(uR"re(push_back\(&[\w:]*?(\w+)\(\)\))re"_s);
    static const QRegularExpression named(uR"re(&[\w:]*?(\w+)\(\))re"_s);
    std::set<QString> catalogued;
    for (const SourceFile& file : sources()) {
        const bool catalogues
            = file.text.contains(u"addDeclaredRegisters("_s) && !file.path.endsWith(u".h"_s);
        if (!catalogues)
            continue;
        for (auto it = added.globalMatch(file.text); it.hasNext();)
            for (auto n = named.globalMatch(it.next().captured(1)); n.hasNext();)
                catalogued.insert(n.next().captured(1));
        for (auto it = pushed.globalMatch(file.text); it.hasNext();)
            catalogued.insert(it.next().captured(1));
    }
    int lists = 0;
    for (const SourceFile& file : sources()) {
        if (!file.path.endsWith(u".h"_s) || file.path.section(u'/', -1).startsWith(u"u_dlg"_s))
            continue;
        for (auto it = declared.globalMatch(file.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++lists;
            EXPECT_TRUE(catalogued.count(m.captured(1)))
                << qPrintable(file.at(m.capturedStart(1))) << ": " << qPrintable(m.captured(1))
                << "() is not in the catalogue of declared registers";
        }
    }
    EXPECT_GT(lists, 0) << "the scan finds the declarations";
}

// The file's reader takes the first of two equal sections' keys: a second copy of a key, edited
// later, would never be read.
TEST(LanguageKeys, TheFileNamesEachKeyOnce)
{
    QFile file(sourceDir() + u"/lang/czech.lng"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::set<QString> sections, keys;
    QString section;
    int line = 0;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        ++line;
        const QString text = raw.trimmed();
        if (text.isEmpty() || text.startsWith(u';'))
            continue;
        if (text.startsWith(u'[') && text.endsWith(u']')) {
            section = text.mid(1, text.size() - 2).trimmed().toCaseFolded();
            EXPECT_TRUE(sections.insert(section).second) << "line " << line << ": " << qPrintable(text);
            continue;
        }
        const qsizetype eq = text.indexOf(u'=');
        ASSERT_GT(eq, 0) << "line " << line << ": " << qPrintable(text);
        EXPECT_TRUE(keys.insert(section + u'\\' + text.left(eq).trimmed().toCaseFolded()).second)
            << "line " << line << ": " << qPrintable(text);
    }
    EXPECT_FALSE(keys.empty());
}
