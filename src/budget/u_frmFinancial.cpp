/*
 * Shows donors and their sources in a register window and, run as a chooser, returns the picked
 * source by value. chooseFinancialSource() turns the kind into a letter, the window's constructor
 * passes it on to setDonatorFilter(), and that sends the matching filter for the donors to the
 * server. A caller can then write the result into its own row with putFinancialSource().
 */
#include "budget/u_frmFinancial.h"

#include "app/u_dmApp.h"
#include "budget/u_dmFinancial.h"
#include "platform/DataSet.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_dmRegister.h"

#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// The chooser lists the donors with sources of the kind; other letters list them all.
void setDonatorFilter(TRegisterView& donors, const QString& letter)
{
    const QString field = letter == QLatin1String("I") ? u"COUNT_INT"_s
        : letter == QLatin1String("E")                 ? u"COUNT_EXT"_s
                                                       : QString();
    // openFinancialWindow() passes an empty letter and so ends here, with no filter sent.
    if (field.isEmpty())
        return;
    TdmAppSession& app = *dmApp;
    registers::guarded(app, &donors, u"setDonatorFilter"_s, [&] {
        TConnectionBracket bracket(app);
        TFiltrList filter;
        // With "I", a donor whose COUNT_INT is 2 is listed and one with 0 is not.
        filter.AddField(TFiltrField::Condition(field, TOperator::opGrather, u"0"_s));
        TdsnFinancialDonatorClient(bracket.channel()).setFiltr(TFiltrList::ToJSON(&filter), u"DEFAULT"_s);
    });
}

} // namespace

TfrmFinancial::TfrmFinancial(QWidget* Owner, bool Dialog, const QString& DonatorFilter)
    : TfrmMasterDetail(budget::financialDonators(), budget::financialSources(),
        { u"Donátoři"_s, u"Zdroje"_s }, *dmApp, Owner, Dialog,
        [DonatorFilter](TRegisterView& donors) { setDonatorFilter(donors, DonatorFilter); })
{
    setMinimumSize(600, 530);
    // A double click on a donor shows its sources.
    masterView()->setDoubleClick([this] {
        // Index 1 is the sources page, the second title given to the base. With no donors the page
        // stays, though the answer is still true.
        if (!masterView()->dmData()->md()->isEmpty())
            pageControl()->setCurrentIndex(1);
        return true;
    });
}

QString sourceChooserHint(TSourceKind kind)
{
    return kind == TSourceKind::External ? u"Vybrat externí zdroj"_s : u"Vybrat interní zdroj"_s;
}

QString donatorFilterOf(TSourceKind kind)
{
    return kind == TSourceKind::External ? u"E"_s : u"I"_s;
}

std::optional<TFinancialSourceRecord> chooseFinancialSource(QWidget* owner, TSourceKind kind)
{
    std::optional<TFinancialSourceRecord> chosen;
    {
        TfrmFinancial chooser(owner, true, donatorFilterOf(kind));
        if (registers::execModal(chooser) == QDialog::Accepted && chooser.Selected()) {
            const TFinancialSourceRecord& picked = *chooser.Selected();
            // Copied while the chooser still exists, so the result does not depend on a record
            // reached through the window. Fields not assigned here keep their defaults. Accepting
            // with nothing selected gives no result, the same as cancelling.
            chosen.emplace();
            chosen->ID = picked.ID;
            chosen->IDDonator = picked.IDDonator;
            chosen->Name = picked.Name;
            chosen->ExternalSource = picked.ExternalSource;
        }
    } // the window's close reloads the cached donors and sources
    return chosen;
}

void putFinancialSource(platform::DataSet& row, const TFinancialSourceRecord& source)
{
    row.setValue(u"SOURCE_NAME"_s, source.Name);
    row.setValue(u"ID_SRC"_s, source.ID);
    row.setValue(u"ID_DON"_s, source.IDDonator);
    row.setValue(u"EXTERNAL_SRC"_s, source.ExternalSource);
}

void budget::openFinancialWindow(QWidget* owner)
{
    TfrmFinancial window(owner, false, {});
    registers::execModal(window);
}
