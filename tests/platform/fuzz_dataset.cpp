#include "fuzz/FuzzTarget.h"
#include "platform/DataSet.h"
#include "platform/JsonDepth.h"
#include "platform/ResultTable.h"

#include <cstdlib>

using namespace Qt::StringLiterals;
using platform::ColumnType;

// A server's table answer, whatever it holds, either lands in the list whole or is refused with
// the dataset's error and leaves the list as it was; sorting, filtering and showing never fail.
KORMID_FUZZ_TARGET(fuzz_dataset)
{
    // The client's readers refuse deep nesting before they parse; so does this.
    if (!wire::jsonDepthWithin(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    platform::ResultTable table;
    try {
        table = platform::ResultTable::fromWire(json);
    } catch (const platform::ResultTableError&) {
        return 0;
    }
    platform::DataSet declared(
        { { .name = u"ID"_s, .type = ColumnType::Id }, { .name = u"NAME"_s, .size = 20 },
            { .name = u"STATE"_s }, { .name = u"AMOUNT"_s, .type = ColumnType::Money },
            { .name = u"D"_s, .type = ColumnType::DateTime }, { .name = u"B"_s, .type = ColumnType::Boolean },
            { .name = u"F"_s, .type = ColumnType::Float, .displayFormat = u"#,##0.##"_s },
            { .name = u"N"_s, .type = ColumnType::Integer } });
    platform::DataSet asSent;
    declared.appendRecord({ { u"NAME"_s, u"kept"_s } });
    for (platform::DataSet* ds : { &declared, &asSent }) {
        const int before = ds->recordCount();
        try {
            ds->appendFrom(table);
        } catch (const platform::DataSetError&) {
            if (ds->recordCount() != before)
                std::abort();
        }
        if (ds->columnCount() == 0)
            continue;
        ds->sort(ds == &declared ? u"NAME;AMOUNT;D;B;F"_s : ds->column(0).name);
        ds->setActiveRowsFilter();
        ds->setFiltered(true);
        for (int r = 0; r < ds->recordCount(); ++r) {
            for (int c = 0; c < ds->columnCount(); ++c)
                (void)ds->displayText(r, c);
        }
        (void)ds->locate(ds->column(0).name, { ds->value(0, 0) }, platform::DataSet::CaseInsensitive);
    }
    return 0;
}
