/*
 * Builds and searches the conditions of a list filter and describes both classes to the wire
 * codec. The list owns its conditions and appends new ones at the end, while lookup by name starts
 * from the end, so a later condition hides an earlier one of the same name. The AddField overloads
 * that build a condition fill Value as text whatever the type of their argument.
 */
#include "server/u_Filtr.h"

#include "server/FieldCodec.h"

#include <algorithm>

using wire::field;

namespace {

// Only a to z are folded, so "Id_Subj" equals "ID_SUBJ" but "č" and "Č" differ. Comparing the
// sizes first keeps the index into b within range.
bool sameNameAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') ? char16_t(u - u'a' + u'A') : u;
    };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

} // namespace

// The static makes the declaration happen once, on the first call. Each entry ties a name to a
// member, so a new member needs its own entry here to be described.
const wire::ClassInfo& TFiltrField::describe()
{
    static const auto& info = wire::declare<TFiltrField>("u_Filtr.TFiltrField",
        field("Field", &TFiltrField::Field), field("ConditionOperator", &TFiltrField::ConditionOperator),
        field("StringValue", &TFiltrField::StringValue), field("IntegerValue", &TFiltrField::IntegerValue),
        field("Value", &TFiltrField::Value), field("IsNot", &TFiltrField::IsNot));
    return info;
}

// The caller owns the result until it moves it into a list with AddField.
std::unique_ptr<TFiltrField> TFiltrField::Condition(const QString& field, TOperator op, const QString& value)
{
    auto f = std::make_unique<TFiltrField>();
    f->Field = field;
    f->ConditionOperator = op;
    f->Value = value;
    return f;
}

const wire::ClassInfo& TFiltrList::describe()
{
    static const auto& info
        = wire::declare<TFiltrList>("u_Filtr.TFiltrList", field("Fields", &TFiltrList::Fields));
    return info;
}

// Null is dropped because FieldByName dereferences each entry.
void TFiltrList::AddField(std::unique_ptr<TFiltrField> field)
{
    if (field)
        Fields.push_back(std::move(field));
}

// The text goes into both StringValue and Value; IntegerValue keeps its 0.
void TFiltrList::AddField(const QString& fieldName, const QString& value, TOperator condition, bool isNot)
{
    auto f = std::make_unique<TFiltrField>();
    f->Field = fieldName;
    f->ConditionOperator = condition;
    f->StringValue = value;
    f->Value = value;
    f->IsNot = isNot;
    Fields.push_back(std::move(f));
}

// For 15, IntegerValue is 15 and Value is "15", plain decimal digits independent of the locale;
// StringValue stays empty.
void TFiltrList::AddField(const QString& fieldName, qint32 value, TOperator condition, bool isNot)
{
    auto f = std::make_unique<TFiltrField>();
    f->Field = fieldName;
    f->ConditionOperator = condition;
    f->IntegerValue = value;
    f->Value = QString::number(value);
    f->IsNot = isNot;
    Fields.push_back(std::move(f));
}

// Matches by address, not by name, so one of several conditions on the same name can be removed.
// Null or a pointer from elsewhere changes nothing and returns nullptr.
std::unique_ptr<TFiltrField> TFiltrList::DeleteField(const TFiltrField* field)
{
    const auto it
        = std::find_if(Fields.begin(), Fields.end(), [&](const auto& f) { return f.get() == field; });
    if (!field || it == Fields.end())
        return nullptr;
    // Ownership moves out before the erase, which would otherwise destroy the condition; the
    // caller's pointer therefore stays valid while the returned owner lives.
    auto taken = std::move(*it);
    Fields.erase(it);
    return taken;
}

TFiltrField* TFiltrList::FieldByName(const QString& fieldName) const
{
    // The pointer handed back still belongs to the list and must not be deleted by the caller.
    for (auto it = Fields.rbegin(); it != Fields.rend(); ++it) {
        if (sameNameAscii((*it)->Field, fieldName))
            return it->get();
    }
    return nullptr;
}

std::unique_ptr<TFiltrList> TFiltrList::FromJSON(const wire::Json& value)
{
    // Null is answered here, before the codec sees it, so the caller gets a list it can add to.
    if (value.is_null())
        return std::make_unique<TFiltrList>();
    return wire::fromJson<TFiltrList>(value);
}

namespace {
// Declares both classes during static initialization, without waiting for a first call of
// describe. The comma expression runs left to right, the condition before the list that holds it,
// and ends in true just to give the constant a value.
[[maybe_unused]] const bool filterClassesRegistered = (TFiltrField::describe(), TFiltrList::describe(), true);
} // namespace
