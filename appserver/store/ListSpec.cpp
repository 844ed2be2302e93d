/*
 * Converts a store's filter and sort lists between their record JSON form and plain structs. Both
 * readers parse through one template, which turns a conversion failure into a bad request, and
 * then check each item before copying it out.
 */
#include "appserver/store/ListSpec.h"

#include "appserver/store/Errors.h"
#include "platform/ConversionError.h"
#include "server/u_Filtr.h"
#include "server/u_Sort.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The label in `what` opens the message, so the client learns which of its two lists was
// malformed.
template <class List> std::unique_ptr<List> readList(const nlohmann::json& json, const char* what)
{
    try {
        return List::FromJSON(wire::Json(json));
    } catch (const platform::ConversionError& e) {
        throw badRequest(u"%1: %2"_s.arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
}

} // namespace

std::vector<FilterCondition> filterFromJson(const nlohmann::json& json)
{
    std::vector<FilterCondition> out;
    const auto list = readList<TFiltrList>(json, "filtr");
    for (const auto& f : list->Fields) {
        if (!f)
            throw badRequest(u"filtr: prázdná podmínka."_s);
        // SQLite reads a pattern only up to a NUL; such a value would be cut short silently.
        if (f->Value.contains(QChar(0)))
            throw badRequest(u"filtr: hodnota obsahuje znak NUL."_s);
        // The operator converts by its number alone, here and in filterToJson(), so FilterOp and
        // TOperator must keep the same order. Names are trimmed, while the value keeps its spaces
        // because they may matter to a comparison.
        out.push_back({ f->Field.trimmed(), FilterOp(int(f->ConditionOperator)), f->Value, f->IsNot });
    }
    return out;
}

std::vector<SortKey> sortFromJson(const nlohmann::json& json)
{
    std::vector<SortKey> out;
    const auto list = readList<TSortList>(json, "řazení");
    for (const auto& f : list->Fields) {
        if (!f)
            throw badRequest(u"řazení: prázdný sloupec."_s);
        out.push_back({ f->Field.trimmed(), f->Sorting == TSorting::srtDescending });
    }
    return out;
}

wire::Json filterToJson(const std::vector<FilterCondition>& filter)
{
    TFiltrList list;
    for (const FilterCondition& c : filter)
        list.AddField(c.field, c.value, TOperator(int(c.op)), c.isNot);
    return TFiltrList::ToJSON(&list);
}

} // namespace appserver
