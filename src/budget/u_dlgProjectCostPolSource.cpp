/*
 * Declares the card on which an operating-cost source gets its financial source. Both pick buttons
 * end in one helper, which opens the chooser for external or internal sources and puts the choice
 * into the row. Picking is possible only while the row's id is negative, and saving only once the
 * row holds a donor id above zero.
 */
#include "budget/u_dlgProjectCostPolSource.h"

#include "budget/u_frmFinancial.h"
#include "budget/u_recProjectCost.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

namespace {

// Writes the chosen source into the card's row; false when nothing was chosen.
bool choose(TSourceKind kind, platform::DataSet& row, QWidget* dialog)
{
    const std::optional<TFinancialSourceRecord> chosen = chooseFinancialSource(dialog, kind);
    // Leaving here keeps the row untouched, so a cancelled chooser does not wipe a source picked
    // earlier.
    if (!chosen)
        return false;
    putFinancialSource(row, *chosen);
    return true;
}

} // namespace

const Declaration& TdlgProjectCostPolSource::declaration()
{
    using Rec = TProjectCostSrcRecord;
    static const Declaration d = [] {
        Declaration d;
        d.name = u"ProjectCostPolSource"_s;
        d.word = u"CostSource"_s;
        d.dialogCaption = u"Finanční zdroj"_s;
        d.proxy = registerProxy<TdsnProjectCostSrcClient>();
        d.columns = { column(u"ID"_s, ColumnType::Id), column(u"ID_VER"_s, ColumnType::Id),
            column(u"ID_SRC"_s, ColumnType::Id), column(u"ID_DON"_s, ColumnType::Id),
            column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1),
            column(u"SOURCE_NAME"_s, ColumnType::Text, 200, u"Finanční zdroj"_s) };
        d.record = recordClass<Rec>(&Rec::Id);
        // The button shows the name, but the bound record member is the id; idColumn tells the
        // field which column of the row holds that id.
        Field source = field<Rec>(Field::Kind::Button, u"SOURCE_NAME"_s, u"Finanční zdroj"_s, &Rec::IDSrc);
        source.idColumn = u"ID_SRC"_s;
        source.required = true;
        source.pick = [](platform::DataSet& row, QWidget* dialog) {
            return choose(TSourceKind::External, row, dialog);
        };
        source.pickHint = sourceChooserHint(TSourceKind::External);
        // The second button differs from the first only in the kind it passes on.
        source.morePicks
            = { { sourceChooserHint(TSourceKind::Internal), [](platform::DataSet& row, QWidget* dialog) {
                     return choose(TSourceKind::Internal, row, dialog);
                 } } };
        // The source of a stored row stays; another source is another row.
        source.enabled = [](const Values& value) { return value(IdColumn).toLongLong() < 0; };
        // The field is copied into the list here, so its settings have to be complete before this
        // line.
        d.fields = { source, field<Rec>(Field::Kind::Hidden, u"ID_VER"_s, {}, &Rec::IDVer) };
        // A source comes with its donor.
        d.saveEnabled = [](const Values& value) { return value(u"ID_DON"_s).toLongLong() > 0; };
        return d;
    }();
    return d;
}

TdlgProjectCostPolSource::TdlgProjectCostPolSource(TdmAppSession& app, QWidget* owner)
    : TdlgRegister(declaration(), app, owner)
{
    setObjectName(u"dlgProjectCostPolSource"_s);
}
