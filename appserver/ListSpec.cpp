/*
 * Converts filter and sort lists between their JSON record form and the structures of ListState.
 * Reading goes from the list's envelope to each item's "fields" and then to single members, and
 * the first thing out of shape throws, so a caller never receives half a list. Field names are
 * only trimmed here, not checked against a module.
 */
#include "appserver/ListSpec.h"

#include "appserver/Errors.h"

namespace appserver {

namespace {

// Operator names as they travel in JSON, in the order of FilterOp: reading casts the index to the
// enum and writing uses the enum as the index. "opIn" is at index 5, which is FilterOp::In. A new
// operator must take the same place in both, and the spelling is part of the format.
const char* const opNames[] = { "opEqual", "opLess", "opLessOrEqual", "opGrather", "opGratherOrEqual", "opIn", "opLike" };

// Checks the envelope and returns the item array as a reference into the given JSON, which must
// outlive it. A missing "type" is accepted, a different one is refused. Each contains() comes
// before its lookup because [] on a const object must not be asked for an absent key.
const nlohmann::json& listFields(const nlohmann::json& json, const char* type)
{
    if (!json.is_object() || !json.contains("fields") || !json["fields"].is_object())
        throw badRequest(QStringLiteral("seznam %1 nemá tvar záznamu.").arg(QLatin1String(type)));
    if (json.contains("type") && (!json["type"].is_string() || json["type"].get<std::string>() != type))
        throw badRequest(QStringLiteral("očekáván seznam %1.").arg(QLatin1String(type)));
    const auto& fields = json["fields"];
    if (!fields.contains("Fields"))
        throw badRequest(QStringLiteral("seznam %1 nemá pole Fields.").arg(QLatin1String(type)));
    const auto& items = fields["Fields"];
    if (!items.is_array())
        throw badRequest(QStringLiteral("pole Fields není pole."));
    return items;
}

// Reads a member as text, turning an integer into its decimal digits, so 42 becomes "42";
// booleans, fractions and nested values are refused. "required" concerns absence only: a member
// that is present but null reads as empty either way.
QString textMember(const nlohmann::json& fields, const char* name, bool required)
{
    if (!fields.contains(name)) {
        if (required)
            throw badRequest(QStringLiteral("chybí %1.").arg(QLatin1String(name)));
        return {};
    }
    const auto& v = fields[name];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<std::int64_t>());
    if (v.is_null())
        return {};
    throw badRequest(QStringLiteral("%1 není text.").arg(QLatin1String(name)));
}

// The reference points into the item, so it is valid only as long as the parsed JSON.
const nlohmann::json& itemFields(const nlohmann::json& item)
{
    if (!item.is_object() || !item.contains("fields") || !item["fields"].is_object())
        throw badRequest(QStringLiteral("položka seznamu nemá tvar záznamu."));
    return item["fields"];
}

} // namespace

std::vector<FilterCondition> filterFromJson(const nlohmann::json& json)
{
    std::vector<FilterCondition> out;
    if (json.is_null())
        return out;
    for (const auto& item : listFields(json, "u_Filtr.TFiltrList")) {
        const auto& f = itemFields(item);
        FilterCondition c;
        c.field = textMember(f, "Field", true).trimmed();
        const QString op = textMember(f, "ConditionOperator", true);
        bool known = false;
        for (int i = 0; i < int(std::size(opNames)); ++i) {
            if (op == QLatin1String(opNames[i])) {
                // The position in opNames is the enum's value.
                c.op = FilterOp(i);
                known = true;
            }
        }
        if (!known)
            throw badRequest(QStringLiteral("neznámý operátor %1.").arg(op));
        // A missing or null value is kept as empty text rather than refused.
        c.value = textMember(f, "Value", false);
        // When absent, the condition keeps its default and is not negated.
        if (f.contains("IsNot")) {
            if (!f["IsNot"].is_boolean())
                throw badRequest(QStringLiteral("IsNot není logická hodnota."));
            c.isNot = f["IsNot"].get<bool>();
        }
        out.push_back(c);
    }
    return out;
}

std::vector<SortKey> sortFromJson(const nlohmann::json& json)
{
    std::vector<SortKey> out;
    if (json.is_null())
        return out;
    for (const auto& item : listFields(json, "u_Sort.TSortList")) {
        const auto& f = itemFields(item);
        SortKey k;
        k.field = textMember(f, "Field", true).trimmed();
        // No direction means ascending; text other than the two known names is refused.
        const QString dir = textMember(f, "Sorting", false);
        if (dir == QLatin1String("srtDescending"))
            k.descending = true;
        else if (!dir.isEmpty() && dir != QLatin1String("srtAscending"))
            throw badRequest(QStringLiteral("neznámý směr řazení %1.").arg(dir));
        out.push_back(k);
    }
    return out;
}

// Writes the form filterFromJson reads. The value travels as text in "Value"; "StringValue" and
// "IntegerValue" are constant and are not read back.
nlohmann::ordered_json filterToJson(const std::vector<FilterCondition>& filter)
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    // Object ids are unique within the list: the list itself has 1, so two conditions get 2 and 3.
    int id = 2;
    for (const auto& c : filter) {
        nlohmann::ordered_json f;
        f["Field"] = c.field.toStdString();
        f["ConditionOperator"] = opNames[int(c.op)];
        f["StringValue"] = "";
        f["IntegerValue"] = 0;
        f["Value"] = c.value.toStdString();
        f["IsNot"] = c.isNot;
        nlohmann::ordered_json item;
        item["type"] = "u_Filtr.TFiltrField";
        item["id"] = id++;
        item["fields"] = f;
        items.push_back(item);
    }
    nlohmann::ordered_json list;
    list["type"] = "u_Filtr.TFiltrList";
    list["id"] = 1;
    // The inner braces form a name and value pair, which makes this an object with the one member
    // "Fields", not an array.
    list["fields"] = { { "Fields", items } };
    return list;
}

} // namespace appserver
