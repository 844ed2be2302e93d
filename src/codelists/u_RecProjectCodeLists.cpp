/*
 * Declares the four code list records for the wire codec through one helper that lists the shared
 * fields, with the places' code passed in as an extra. All four are declared during static
 * initialisation.
 */
#include "codelists/u_RecProjectCodeLists.h"

#include "server/FieldCodec.h"

namespace {

// T must be the concrete record, not the base template, because it is the class being declared.
// Extra fields are appended after the five shared ones.
template <class T, class... Extra>
const wire::ClassInfo& declareCodeList(const char* typeName, Extra... extra)
{
    return wire::declare<T>(typeName, wire::field<T, qint64>("Id", &T::Id),
        wire::field<T, QString>("Name", &T::Name), wire::field<T, QString>("DefaultValue", &T::DefaultValue),
        wire::field<T, qint64>("OrderField", &T::OrderField), wire::field<T, QString>("State", &T::State),
        std::move(extra)...);
}

} // namespace

const wire::ClassInfo& TProjectPlacesRecord::describe()
{
    using T = TProjectPlacesRecord;
    static const auto& info = declareCodeList<T>(
        "u_RecProjectPlaces.TProjectPlacesRecord", wire::field<T, QString>("Code", &T::Code));
    return info;
}

const wire::ClassInfo& TProjectTenabRecord::describe()
{
    static const auto& info = declareCodeList<TProjectTenabRecord>("u_RecProjectTenab.TProjectTenabRecord");
    return info;
}

const wire::ClassInfo& TProjectRatioRecord::describe()
{
    static const auto& info = declareCodeList<TProjectRatioRecord>("u_RecProjectRatio.TProjectRatioRecord");
    return info;
}

const wire::ClassInfo& TProjectIPRRecord::describe()
{
    // The unit part is spelled "u_rec" here and "u_Rec" in the other three; lookups go by this
    // text, so keep the spelling.
    static const auto& info = declareCodeList<TProjectIPRRecord>("u_recProjectIPR.TProjectIPRRecord");
    return info;
}

namespace {
// Readers find the classes by their type names.
[[maybe_unused]] const bool recProjectCodeListsRegistered = (TProjectPlacesRecord::describe(),
    TProjectTenabRecord::describe(), TProjectRatioRecord::describe(), TProjectIPRRecord::describe(), true);
} // namespace
