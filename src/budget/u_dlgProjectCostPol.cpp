/*
 * Declares the card of one year's operating costs and checks the entered year before a save. The
 * declaration binds the record class, the client proxy and the fields, and holds the check that
 * needs only the row itself. ValidateRecord lets the base class go first and then asks the costs
 * module whether the source already has that year. The card keeps that module by reference, so it
 * must outlive the card.
 */
#include "budget/u_dlgProjectCostPol.h"

#include "budget/u_dmProjectCost.h"
#include "budget/u_recProjectCost.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/u_ServerClass.h"

#include <QDate>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::column;
using platform::ColumnType;

const Declaration& TdlgProjectCostPol::declaration()
{
    using Rec = TProjectCostPolRecord;
    // Built on the first call and shared by later cards, so the returned reference stays valid.
    static const Declaration d = [] {
        Declaration d;
        d.name = u"ProjectCostPol"_s;
        d.word = u"CostPol"_s;
        d.dialogCaption = u"Karta provozních nákladů pro rok"_s;
        d.proxy = registerProxy<TdsnProjectCostPolClient>();
        d.columns = { column(u"ID"_s, ColumnType::Id), column(u"ID_SRC"_s, ColumnType::Id),
            column(u"COST_YEAR"_s, ColumnType::Integer, 0, u"Rok"_s),
            column(u"COST"_s, ColumnType::Money, 0, u"Požadováno"_s) };
        d.record = recordClass<Rec>(&Rec::Id);
        // The item belongs to the source the card was opened for.
        d.scope = Scope::Master;
        d.scopeColumn = u"ID_SRC"_s;
        d.fields = { field<Rec>(Field::Kind::Number, u"COST_YEAR"_s, u"Rok"_s, &Rec::Year).mandatory(),
            field<Rec>(Field::Kind::Money, u"COST"_s, u"Požadováno"_s, &Rec::Cost),
            field<Rec>(Field::Kind::Hidden, u"ID_SRC"_s, {}, &Rec::IDSrc) };
        d.newRow = [](platform::DataSet& row) { row.setValue(u"COST_YEAR"_s, QDate::currentDate().year()); };
        d.validate = [](const platform::DataSet& row) -> std::optional<Invalid> {
            // A year that does not convert to a number becomes 0 and fails the lower bound; 1 and
            // 3000 pass, 3001 is refused.
            const int year = row.value(u"COST_YEAR"_s).toInt();
            if (year < 1 || year > LastYear)
                return Invalid { u"COST_YEAR"_s, u"Rok musí ležet mezi 1 a %1."_s.arg(LastYear) };
            return std::nullopt;
        };
        return d;
    }();
    return d;
}

TdlgProjectCostPol::TdlgProjectCostPol(const TdmProjectCost& costs, TdmAppSession& app, QWidget* owner)
    : TdlgRegister(declaration(), app, owner)
    , m_costs(costs)
{
    setObjectName(u"dlgProjectCostPol"_s);
}

bool TdlgProjectCostPol::ValidateRecord()
{
    if (!TdlgRegister::ValidateRecord())
        return false;
    const int year = mdData()->value(u"COST_YEAR"_s).toInt();
    // The row's own id goes along so that an item being edited is not taken for its own duplicate.
    if (!m_costs.hasYear(
            mdData()->value(u"ID_SRC"_s).toLongLong(), year, mdData()->value(IdColumn).toLongLong()))
        return true;
    platform::MessageBoxes::error(u"Provozní náklady roku %1 už zdroj má."_s.arg(year));
    if (QWidget* w = control(u"COST_YEAR"_s))
        w->setFocus();
    return false;
}
