// The financial sources register end to end against the substitute server.
#include "BudgetOnServer.h"
#include "app/u_WindowCatalog.h"
#include "budget/u_RecFinancialDonator.h"
#include "budget/u_RecFinancialSource.h"
#include "budget/u_dmFinancial.h"
#include "budget/u_frmFinancial.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <set>

using platform::MessageBoxes;

namespace {

// The helpers reach both halves of the window: the master view lists the donors and the detail
// view the sources of the current donor. They are static and take the window as a parameter,
// because the tests open several windows, at times more than one at once.
class Financial : public BudgetSuite {
protected:
    // The data set belongs to the window, so the reference must not be kept after it closes.
    static platform::DataSet& donors(TfrmFinancial& w) { return *w.masterView()->dmData()->md(); }
    static platform::DataSet& sources(TfrmFinancial& w) { return *w.detailView()->dmData()->md(); }
    static void showDonor(TfrmFinancial& w, const QString& name)
    {
        // A missing name is recorded as a failure but does not stop the test, which goes on with
        // whatever row is current.
        EXPECT_TRUE(showName(donors(w), name)) << qPrintable(name);
    }
    static void showSource(TfrmFinancial& w, const QString& name)
    {
        EXPECT_TRUE(showName(sources(w), name)) << qPrintable(name);
    }
    // The chooser lists exactly the donors the condition selects, page by page.
    static void expectListed(TfrmFinancial& w, const QString& where)
    {
        // The count is compared as well as the names, and the sets drop duplicates, so this works
        // only while the selected donors have different names.
        const std::set<QString> expected = namesBehind(where);
        EXPECT_EQ(w.masterView()->dmData()->pgntn()->RecordCount(), int(expected.size()));
        std::set<QString> listed;
        // Records are numbered from 1, so the pages begin at 1, 1 + RecordPerPage and so on. With
        // nothing expected the loop does not run and two empty sets are compared.
        for (int first = 1; first <= int(expected.size()); first += TdmRegister::RecordPerPage) {
            w.masterView()->moveTo(first);
            const std::set<QString> page = names(donors(w));
            listed.insert(page.begin(), page.end());
        }
        EXPECT_TRUE(listed == expected)
            << qPrintable(QStringList(listed.begin(), listed.end()).join(u", "_s));
    }
    // Sees only the rows loaded at the moment, which for the donors is a single page.
    static std::set<QString> names(const platform::DataSet& rows)
    {
        std::set<QString> out;
        for (int row = 0; row < rows.recordCount(); ++row)
            out.insert(rows.value(row, u"NAME"_s).toString());
        return out;
    }
    static std::set<QString> namesBehind(const QString& where)
    {
        std::set<QString> out;
        // The condition may use the alias d for the donor's row. The names come back joined by
        // "|", so none may contain that sign; if no donor matches, the empty text splits into
        // nothing and the set is empty.
        const QString list
            = env->sql(u"SELECT GROUP_CONCAT(NAME, '|') FROM FS_DON d WHERE %1"_s.arg(where)).toString();
        for (const QString& name : list.split(u'|', Qt::SkipEmptyParts))
            out.insert(name);
        return out;
    }
};

} // namespace

TEST_F(Financial, TheSourcesFollowTheDonorAndLoadWhenTheirPageIsShown)
{
    // The second argument tells the register (false) from the chooser that returns a source
    // (true). The third is the letter that narrows the donors, empty here for all of them.
    TfrmFinancial window(nullptr, false, {});
    EXPECT_EQ(window.windowTitle(), u"Finanční zdroje"_s);
    // RecordCount covers all pages, not just the rows loaded into the list.
    EXPECT_EQ(window.masterView()->dmData()->pgntn()->RecordCount(),
        env->sql(u"SELECT COUNT(*) FROM FS_DON"_s).toInt());
    EXPECT_TRUE(sources(window).isEmpty()) << "sources load with their page";

    QAction* newSource = window.detailView()->action(registers::New);
    // Two donors are needed: when the second is shown, the sources of the first have already been
    // loaded, and they must be dropped at once and not stay until the page is opened.
    for (const QString& donor : { u"Evropská unie"_s, u"Státní fond životního prostředí ČR"_s }) {
        SCOPED_TRACE(donor.toStdString());
        // Returns to the donors' page first, so that the next sources load only when page 1 is
        // shown again.
        window.pageControl()->setCurrentIndex(0);
        showDonor(window, donor);
        EXPECT_TRUE(sources(window).isEmpty()) << "another donor's sources are never shown";
        EXPECT_FALSE(newSource->isEnabled());
        window.pageControl()->setCurrentIndex(1);
        const qint64 id = window.masterView()->dmData()->currentId();
        EXPECT_EQ(sources(window).recordCount(),
            env->sql(u"SELECT COUNT(*) FROM FS_SRC WHERE ID_DON = %1"_s.arg(id)).toInt());
        for (int row = 0; row < sources(window).recordCount(); ++row)
            EXPECT_EQ(sources(window).value(row, u"ID_DON"_s).toLongLong(), id);
        EXPECT_TRUE(newSource->isEnabled());
        EXPECT_EQ(window.detailView()->findChild<QLineEdit*>(u"infoMasterNAME"_s)->text(), donor);
    }
    grabPages(window, window.pageControl(), u"financial"_s);
}

TEST_F(Financial, EachCardIsSavedAndReadBackFieldByField)
{
    TfrmFinancial window(nullptr, false, {});
    const QString donorName = u"  Národní sportovní agentura "_s; // saved as typed
    // The runner stands in for the user while a dialog is open: it fills the card, and returning
    // Accepted confirms it. It has to be set before the action is triggered, because the trigger
    // opens, fills and saves the card before it returns. The cast throws if some other dialog
    // appears.
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(donorName);
        dialog.findChild<QPlainTextEdit*>(u"memDESCRIPTION"_s)
            ->setPlainText(u"Dotace na sportoviště\nobcí"_s);
        saveShot(dialog, u"financial-donor-card"_s);
        return int(QDialog::Accepted);
    });
    window.masterView()->action(registers::New)->trigger();
    // The new record is taken to be the one with the highest id.
    const QString donorId = env->sql(u"SELECT MAX(ID) FROM FS_DON"_s).toString();
    EXPECT_EQ(env->sql(u"SELECT NAME FROM FS_DON WHERE ID = %1"_s.arg(donorId)).toString(), donorName);
    EXPECT_EQ(env->sql(u"SELECT DESCRIPTION FROM FS_DON WHERE ID = %1"_s.arg(donorId)).toString(),
        u"Dotace na sportoviště\nobcí"_s);
    EXPECT_EQ(window.masterView()->dmData()->currentId(), donorId.toLongLong()) << "the list moved to it";

    // A new source of that donor: its group and kind are chosen only now.
    window.pageControl()->setCurrentIndex(1);
    // Looked up by name, so the test does not depend on the id the group was given.
    const qint64 group = env->sql(u"SELECT ID FROM FS_GROUP WHERE NAME = 'Státní dotace'"_s).toLongLong();
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        // OK may be on here only if the name is already filled. The check lets either state of the
        // button pass otherwise.
        EXPECT_FALSE(
            dialog.btnOk()->isEnabled() && dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text().isEmpty());
        auto* combo = dialog.findChild<QComboBox*>(u"cbbID_GROUP"_s);
        EXPECT_TRUE(combo->isEnabled());
        // findData gives -1 for a group missing from the list, which would select nothing; the
        // ID_GROUP check below would then fail.
        combo->setCurrentIndex(combo->findData(group));
        dialog.findChild<QCheckBox*>(u"chbEXTERNAL_SRC"_s)->setChecked(true);
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Podpora sportovní infrastruktury"_s);
        dialog.findChild<QPlainTextEdit*>(u"memDESCRIPTION"_s)->setPlainText(u"Investice do sportovišť"_s);
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        saveShot(dialog, u"financial-source-card"_s);
        return int(QDialog::Accepted);
    });
    window.detailView()->action(registers::New)->trigger();
    const QString sourceId = env->sql(u"SELECT MAX(ID) FROM FS_SRC"_s).toString();
    struct Expect {
        const char* column;
        QString value;
    };
    // All values are compared as text, so ids and names go through the same query. The ticked box
    // is stored as "A", and STATE "A" was never entered on the card: a new source starts active.
    for (const Expect& e : { Expect { "ID_DON", donorId }, Expect { "ID_GROUP", QString::number(group) },
             Expect { "EXTERNAL_SRC", u"A"_s }, Expect { "NAME", u"Podpora sportovní infrastruktury"_s },
             Expect { "DESCRIPTION", u"Investice do sportovišť"_s }, Expect { "STATE", u"A"_s } }) {
        SCOPED_TRACE(e.column);
        EXPECT_EQ(env->sql(u"SELECT %1 FROM FS_SRC WHERE ID = %2"_s.arg(QLatin1String(e.column), sourceId))
                      .toString(),
            e.value);
    }

    // Read back: an existing source shows what was saved and keeps its group and kind.
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtNAME"_s)->text(), u"Podpora sportovní infrastruktury"_s);
        EXPECT_EQ(dialog.findChild<QComboBox*>(u"cbbID_GROUP"_s)->currentData().toLongLong(), group);
        EXPECT_FALSE(dialog.findChild<QComboBox*>(u"cbbID_GROUP"_s)->isEnabled());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(u"chbEXTERNAL_SRC"_s)->isChecked());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>(u"chbEXTERNAL_SRC"_s)->isEnabled());
        // Only the name is changed. The donor and the kind are read again after the save, to show
        // that a field the user cannot edit is still written back with its old value and not
        // emptied.
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Podpora sportovišť"_s);
        return int(QDialog::Accepted);
    });
    window.detailView()->action(registers::Edit)->trigger();
    EXPECT_EQ(env->sql(u"SELECT NAME FROM FS_SRC WHERE ID = %1"_s.arg(sourceId)).toString(),
        u"Podpora sportovišť"_s);
    EXPECT_EQ(env->sql(u"SELECT ID_DON FROM FS_SRC WHERE ID = %1"_s.arg(sourceId)).toString(), donorId);
    EXPECT_EQ(env->sql(u"SELECT EXTERNAL_SRC FROM FS_SRC WHERE ID = %1"_s.arg(sourceId)).toString(), u"A"_s);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

TEST_F(Financial, TheChooserNarrowsTheDonorsByKindAndPicksAnyActiveSourceOfThem)
{
    // Both conditions rely on the alias d from namesBehind. They ask for an active source, so a
    // donor whose sources of that kind are all archived is not listed.
    const QString withInternal
        = u"EXISTS (SELECT 1 FROM FS_SRC s WHERE s.ID_DON = d.ID AND s.STATE = 'A' AND "
          "s.EXTERNAL_SRC = 'N')"_s;
    const QString withExternal
        = u"EXISTS (SELECT 1 FROM FS_SRC s WHERE s.ID_DON = d.ID AND s.STATE = 'A' AND "
          "s.EXTERNAL_SRC = 'A')"_s;
    struct Case {
        const char* letter;
        QString where;
    };
    for (const Case& c : { Case { "I", withInternal }, Case { "E", withExternal }, Case { "X", u"1"_s } }) {
        SCOPED_TRACE(c.letter);
        TfrmFinancial window(nullptr, true, QLatin1String(c.letter));
        expectListed(window, c.where);
    }

    // A donor of both kinds lists both; an external source picked through the internal chooser
    // comes back external.
    TfrmFinancial window(nullptr, true, u"I"_s);
    showDonor(window, u"Státní fond životního prostředí ČR"_s);
    window.pageControl()->setCurrentIndex(1);
    // The letter narrows the donors, not their sources: this one got in through its internal
    // source, and its external ones are listed beside it.
    EXPECT_EQ(names(sources(window)),
        (std::set<QString> { u"Národní program Životní prostředí"_s, u"Nová zelená úsporám"_s,
            u"Půjčka SFŽP na kanalizace"_s }));
    showSource(window, u"Nová zelená úsporám"_s);
    QAction* select = window.detailView()->action(registers::Select);
    ASSERT_TRUE(select->isVisible());
    EXPECT_EQ(select->text(), u"Vyber zdroj"_s);
    saveShot(window, u"financial-chooser"_s);
    // The action closes the chooser as accepted. No dialog is being run here, so the outcome is
    // read from result().
    select->trigger();
    EXPECT_EQ(window.result(), int(QDialog::Accepted));
    // The window owns the record, so the pointer is good only while the window exists.
    const TFinancialSourceRecord* picked = window.Selected();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(
        picked->ID, env->sql(u"SELECT ID FROM FS_SRC WHERE NAME = 'Nová zelená úsporám'"_s).toLongLong());
    EXPECT_EQ(picked->IDDonator, window.masterView()->dmData()->currentId());
    EXPECT_EQ(picked->Name, u"Nová zelená úsporám"_s);
    EXPECT_EQ(picked->ExternalSource, u"A"_s);
    // The pick carries the ids of the source and donor, the name and the kind. The group and the
    // description stay unfilled, so a caller that needs them must read the source itself.
    EXPECT_EQ(picked->IDGroup, 0);
    EXPECT_TRUE(picked->Description.isEmpty());
}

TEST_F(Financial, EachSourceButtonOpensTheChooserOnDonorsOfItsOwnKind)
{
    // Two codes meet here: the chooser is narrowed by a letter obtained from donatorFilterOf,
    // while the table marks external sources "A" and internal ones "N". The placeholder takes the
    // table's letter.
    const QString external = u"EXISTS (SELECT 1 FROM FS_SRC s WHERE s.ID_DON = d.ID AND s.STATE = 'A' AND "
                             "s.EXTERNAL_SRC = '%1')"_s;
    struct Case {
        TSourceKind kind;
        QString hint;
        const char* flag;
    };
    for (const Case& c : { Case { TSourceKind::External, u"Vybrat externí zdroj"_s, "A" },
             Case { TSourceKind::Internal, u"Vybrat interní zdroj"_s, "N" } }) {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(sourceChooserHint(c.kind), c.hint);
        TfrmFinancial chooser(nullptr, true, donatorFilterOf(c.kind));
        expectListed(chooser, external.arg(QLatin1String(c.flag)));
    }
}

TEST_F(Financial, AnArchivedSourceOrDonorIsNeverPicked)
{
    TfrmFinancial window(nullptr, true, u"E"_s);
    // The ministry is listed because it also has an active external source. The archived one is
    // shown beside it but cannot be chosen.
    showDonor(window, u"Ministerstvo zemědělství"_s);
    window.pageControl()->setCurrentIndex(1);
    showSource(window, u"Podpora opatření v lesích"_s); // archived
    QAction* select = window.detailView()->action(registers::Select);
    EXPECT_FALSE(select->isEnabled());
    // Triggering a disabled action does nothing in Qt, so the chooser stays open and nothing is
    // selected.
    select->trigger();
    EXPECT_EQ(window.Selected(), nullptr);
    EXPECT_TRUE(window.detailView()->action(registers::Renew)->isEnabled());
    EXPECT_FALSE(window.detailView()->action(registers::Edit)->isEnabled());

    // Sources of an archived donor are left alone, renewing included.
    env->sql(u"UPDATE FS_DON SET STATE = 'N' WHERE NAME = 'Ministerstvo kultury'"_s);
    TfrmFinancial all(nullptr, true, {});
    showDonor(all, u"Ministerstvo kultury"_s);
    all.pageControl()->setCurrentIndex(1);
    ASSERT_FALSE(sources(all).isEmpty());
    // Renew is among the disabled actions here, although it was enabled for an archived source of
    // an active donor above. The donor has to be renewed first, and its own Renew is checked to be
    // available.
    for (registers::Action a :
        { registers::New, registers::Edit, registers::Delete, registers::Renew, registers::Select })
        EXPECT_FALSE(all.detailView()->action(a)->isEnabled()) << a;
    EXPECT_TRUE(all.masterView()->action(registers::Renew)->isEnabled());
    // The helpers reach env without an object, so it is shared by the tests, and the donor must be
    // active again for those that follow.
    env->sql(u"UPDATE FS_DON SET STATE = 'A' WHERE NAME = 'Ministerstvo kultury'"_s);
}

// Every field of the four records the registers send lands in its column and reads back as sent.
TEST_F(Financial, EveryRecordRoundTripsThroughTheServerFieldByField)
{
    // The bracket supplies the channel that all the clients below use, so it has to outlive them.
    TConnectionBracket bracket(*env->app);
    platform::ServerChannel& channel = bracket.channel();
    struct Field {
        const char* column;
        QString value; // as the server's table answers it
    };
    // Loads the answer into a data set so that the values can be read by column name. The fatal
    // check leaves only this lambda: after an answer with no row or several, the test continues
    // with the next record.
    auto readBack = [&](const platform::ResultTable& table, const std::vector<Field>& fields) {
        platform::DataSet row;
        row.setColumnsFrom(table);
        row.appendFrom(table);
        ASSERT_EQ(row.recordCount(), 1);
        for (const Field& f : fields) {
            SCOPED_TRACE(f.column);
            const QVariant v = row.value(0, QLatin1String(f.column));
            // A date is compared as ISO text, such as 2026-03-01, without its time. Texts are
            // excluded from the conversion first, so that they are compared exactly as they were
            // sent.
            const QString text = v.canConvert<platform::DateTime>() && v.typeId() != QMetaType::QString
                ? v.value<platform::DateTime>().date().toString(Qt::ISODate)
                : v.toString();
            EXPECT_EQ(text, f.value);
        }
    };

    TFinancialDonatorRecord donor;
    donor.Name = u"Státní fond podpory investic"_s;
    donor.Description = u"Nájemní bydlení"_s;
    // The answer is a temporary, so only its id is kept. The donor must be saved first, because
    // the source below refers to it.
    const qint64 donorId
        = TdsnFinancialDonatorClient(channel).addRecord(wire::toJson(&donor), u"DEFAULT"_s, false)->ID;
    readBack(TdsnFinancialDonatorClient(channel).getRecord(donorId),
        { { "NAME", donor.Name }, { "DESCRIPTION", donor.Description } });

    TFinancialSourceRecord source;
    source.IDDonator = donorId;
    source.IDGroup = 3;
    source.Name = u"Výstavba nájemních bytů"_s;
    source.Description = u"Úvěr a dotace"_s;
    source.ExternalSource = u"A"_s;
    const qint64 sourceId
        = TdsnFinancialSourceClient(channel).addRecord(wire::toJson(&source), u"DEFAULT"_s, false)->ID;
    readBack(TdsnFinancialSourceClient(channel).getRecord(sourceId),
        { { "ID_DON", QString::number(donorId) }, { "ID_GROUP", u"3"_s }, { "NAME", source.Name },
            { "DESCRIPTION", source.Description }, { "EXTERNAL_SRC", u"A"_s } });
}

TEST_F(Financial, TheGroupTitleSortsSourcesByTheGroupsId)
{
    TfrmFinancial window(nullptr, false, {});
    showDonor(window, u"Statutární město Kormidov"_s);
    window.pageControl()->setCurrentIndex(1);
    // The city budget is of the first group ("Vlastní zdroje města"), the bank loan of "Úvěry":
    // by name the loan would come first.
    emit window.detailView()->grid()->titleClicked(u"GROUP_NAME"_s);
    // With a single source the first row would be the same after both clicks, and the order would
    // prove nothing.
    ASSERT_GE(sources(window).recordCount(), 2);
    EXPECT_EQ(sources(window).value(0, u"NAME"_s).toString(), u"Rozpočet města"_s);
    emit window.detailView()->grid()->titleClicked(u"GROUP_NAME"_s);
    EXPECT_EQ(sources(window).value(0, u"NAME"_s).toString(), u"Úvěr od banky"_s);
}

TEST_F(Financial, ClosingTheWindowRefreshesTheCachedDonorsAndSourcesChosenOrNot)
{
    QStringList reloaded;
    // The catalog is shared by the whole program and the hook refers to the local list, so it must
    // be cleared at the end, before that list goes away.
    TWindowCatalog::instance().codeLists.reload = [&](const QString& loader) { reloaded << loader; };
    {
        TfrmFinancial chooser(nullptr, true, u"I"_s);
        EXPECT_EQ(chooser.Selected(), nullptr);
        EXPECT_TRUE(reloaded.isEmpty());
    }
    // One loader, called once, refreshes the donors and the sources together.
    EXPECT_EQ(reloaded, QStringList { u"loadFinancialDonatorAndSource"_s });
    TWindowCatalog::instance().codeLists.reload = {};
}
