#include "budget/u_ProjectCostPivot.h"

#include "budget/u_YearPivot.h"
#include "budget/u_dmProjectCost.h"

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

constexpr platform::SheetColour TypeColour = platform::sheetRgb(166, 202, 240);
constexpr platform::SheetColour DonorColour = platform::sheetRgb(192, 192, 192);
const QString Cost = u"COST"_s;

} // namespace

void fillProjectCostPivot(platform::Sheet& sheet, TdmProjectCost& costs, const TProjectCostPivotTexts& texts)
{
    platform::DataSet& items = *costs.mdTempCostPol;
    platform::DataSet& sources = *costs.mdTempCostSrc;
    try {
        items.sort(u"EXTERNAL_SRC;ID_DON;SRC_ID_SRC"_s);
    } catch (const std::exception&) {
    }
    int first = INT_MAX;
    int last = INT_MIN;
    for (int row = 0; row < items.recordCount(); ++row) {
        const int year = items.value(row, u"COST_YEAR"_s).toInt();
        first = std::min(first, year);
        last = std::max(last, year);
    }
    if (items.isEmpty()) {
        first = 1;
        last = 0;
    }
    TYearPivot pivot(sheet, 3, first, last, texts.summary);
    try {
        sources.sort(u"EXTERNAL_SRC;ID_DON;ID_SRC"_s);
    } catch (const std::exception&) {
    }
    const int all = pivot.columnCount();
    int row = 0;
    while (row < sources.recordCount()) {
        // A run of one source type: external sources sort before internal ones.
        const QString type = sources.value(row, u"EXTERNAL_SRC"_s).toString();
        const QString typeName = sources.value(row, u"EXTERNAL_NAME"_s).toString();
        const int typeRow = pivot.nextRow();
        pivot.label(typeRow, 0, typeName, all - 1);
        pivot.brush(typeRow, TypeColour);
        while (row < sources.recordCount() && sources.value(row, u"EXTERNAL_SRC"_s).toString() == type) {
            const qint64 donor = sources.value(row, u"ID_DON"_s).toLongLong();
            const QString donorName = sources.value(row, u"DONATOR_NAME"_s).toString();
            const int donorRow = pivot.appendRow();
            pivot.label(donorRow, 1, donorName, all - 2);
            pivot.brush(donorRow, DonorColour);
            while (row < sources.recordCount() && sources.value(row, u"EXTERNAL_SRC"_s).toString() == type
                && sources.value(row, u"ID_DON"_s).toLongLong() == donor) {
                const qint64 financial = sources.value(row, u"ID_SRC"_s).toLongLong();
                const int sourceRow = pivot.appendRow();
                pivot.merge(sourceRow, 0, 2);
                pivot.label(sourceRow, 2, sources.value(row, u"SOURCE_NAME"_s).toString());
                pivot.amounts(sourceRow,
                    [&](int year) { return costs.sumCostYearByTypeSrc(year, type, Cost, financial); });
                ++row;
            }
            const int donorSum = pivot.appendRow();
            pivot.label(donorSum, 1, texts.summary + u" - "_s + donorName, 2);
            pivot.amounts(donorSum, [&](int year) { return costs.sumCostYearByTypeDon(year, type, Cost, donor); });
            pivot.brush(donorSum, DonorColour);
            pivot.spacer();
        }
        const int typeSum = pivot.appendRow();
        pivot.label(typeSum, 0, texts.summary + u" - "_s + typeName, 3);
        pivot.amounts(typeSum, [&](int year) { return costs.sumCostYearByType(year, type, Cost); });
        pivot.brush(typeSum, TypeColour);
    }
    const int total = pivot.appendRow();
    pivot.label(total, 0, texts.summaryProject, 3);
    pivot.amounts(total, [&](int year) { return costs.sumCostYear(year, Cost); });
    pivot.brush(total, TypeColour);
}
