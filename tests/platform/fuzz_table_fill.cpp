#include "fuzz/FuzzTarget.h"
#include "platform/DataSet.h"
#include "platform/FastTableReader.h"
#include "platform/JsonDepth.h"

#include <cstdlib>

using namespace Qt::StringLiterals;
using platform::ColumnType;
using platform::DataSet;
using platform::ResultTable;

namespace {

// Every cell as the list shows and keeps it, or the error that refused the table.
struct Filled {
    bool refused = false;
    std::vector<QVariant> cells;
    std::vector<QString> texts;
};

Filled fill(DataSet& ds, const ResultTable& table)
{
    Filled f;
    try {
        ds.appendFrom(table);
    } catch (const platform::DataSetError&) {
        f.refused = true;
        return f;
    }
    for (int r = 0; r < ds.recordCount(); ++r) {
        for (int c = 0; c < ds.columnCount(); ++c) {
            f.cells.push_back(ds.value(r, c));
            f.texts.push_back(ds.displayText(r, c));
        }
    }
    return f;
}

std::vector<platform::Column> declared()
{
    return std::vector<platform::Column>({ { .name = u"ID"_s, .type = ColumnType::Id },
        { .name = u"NAME"_s, .size = 20 }, { .name = u"AMOUNT"_s, .type = ColumnType::Money },
        { .name = u"D"_s, .type = ColumnType::DateTime }, { .name = u"B"_s, .type = ColumnType::Boolean },
        { .name = u"F"_s, .type = ColumnType::Float }, { .name = u"N"_s, .type = ColumnType::Integer },
        { .name = u"X"_s, .type = ColumnType::Blob } });
}

} // namespace

// A table the quick reader reads lands in a list exactly as the general reader's table of the same
// answer does: the same cells, the same texts, or the same refusal; into declared columns of every kind
// and into columns taken from the table.
KORMID_FUZZ_TARGET(fuzz_table_fill)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto quick = wire::readTableAnswer(body);
    if (!quick)
        return 0;
    const auto json = nlohmann::ordered_json::parse(body, nullptr, false);
    if (json.is_discarded() || !wire::jsonDepthWithin(body))
        std::abort();
    const ResultTable general = ResultTable::fromWire(json["result"].back());
    if (!quick->rows.columnCells())
        std::abort();

    DataSet quickDeclared(declared());
    DataSet generalDeclared(declared());
    DataSet quickAsSent;
    DataSet generalAsSent;
    const Filled a = fill(quickDeclared, *quick);
    const Filled b = fill(generalDeclared, general);
    const Filled c = fill(quickAsSent, *quick);
    const Filled d = fill(generalAsSent, general);
    if (a.refused != b.refused || a.cells != b.cells || a.texts != b.texts)
        std::abort();
    if (c.refused != d.refused || c.cells != d.cells || c.texts != d.texts)
        std::abort();
    return 0;
}
