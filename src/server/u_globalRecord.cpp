/*
 * Declares the JSON form of the general answers: write results, user, server information and text
 * lists. Record classes map members by name through their describe methods, while the format
 * settings and their era entries use codecs that list members without names. The server
 * information joins the two, since its LocaleInfo member is coded by the settings codec.
 */
#include "server/u_globalRecord.h"

#include "server/FieldCodec.h"

namespace wire {

// No names are given, so a value is told apart by its place in this list. The specialization has
// to stand before the first use that would instantiate the codec for this type.
template <>
struct ValueCodec<platform::EraInfo>
    : RecordValueCodec<platform::EraInfo, &platform::EraInfo::eraName, &platform::EraInfo::eraOffset,
          &platform::EraInfo::eraStart, &platform::EraInfo::eraEnd> {
};

using FS = platform::FormatSettings;
// The order is the format: currencyString is the first of the 22 values, decimalSeparator the
// nineteenth and normalizedLocaleName the last. Moving, adding or removing a member shifts the
// meaning of the values after it, and both ends must agree on it.
template <>
struct ValueCodec<FS>
    : RecordValueCodec<FS, &FS::currencyString, &FS::currencyFormat, &FS::currencyDecimals,
          &FS::dateSeparator, &FS::timeSeparator, &FS::listSeparator, &FS::shortDateFormat,
          &FS::longDateFormat, &FS::timeAMString, &FS::timePMString, &FS::shortTimeFormat,
          &FS::longTimeFormat, &FS::shortMonthNames, &FS::longMonthNames, &FS::shortDayNames,
          &FS::longDayNames, &FS::eraInfo, &FS::thousandSeparator, &FS::decimalSeparator,
          &FS::twoDigitYearCenturyWindow, &FS::negCurrFormat, &FS::normalizedLocaleName> {
};

} // namespace wire

using wire::field;

const wire::ClassInfo& TResultRecord::describe()
{
    static const auto& info = wire::declare<TResultRecord>("u_globalRecord.TResultRecord",
        field("ID", &TResultRecord::ID), field("Position", &TResultRecord::Position));
    return info;
}

const wire::ClassInfo& TUserInfo::describe()
{
    static const auto& info = wire::declare<TUserInfo>("u_globalRecord.TUserInfo",
        field("IDAuth", &TUserInfo::IDAuth), field("FullName", &TUserInfo::FullName));
    return info;
}

const wire::ClassInfo& TServerInfo::describe()
{
    // These keys are looked up by name, unlike the values inside LocaleInfo.
    static const auto& info
        = wire::declare<TServerInfo>("u_globalRecord.TServerInfo", field("Version", &TServerInfo::Version),
            field("MSProjectInterface", &TServerInfo::MSProjectInterface),
            field("EconomyInterface", &TServerInfo::EconomyInterface),
            field("SSLInterface", &TServerInfo::SSLInterface), field("PersonalDB", &TServerInfo::PersonalDB),
            field("ClientUrl", &TServerInfo::ClientUrl), field("Test", &TServerInfo::Test),
            field("LocaleInfo", &TServerInfo::LocaleInfo));
    return info;
}

const wire::ClassInfo& TJSONStringList::describe()
{
    static const auto& info = wire::declare<TJSONStringList>(
        "u_globalRecord.TJSONStringList", field("List", &TJSONStringList::List));
    return info;
}

namespace {
// Known by name from program start, for readers that take the class from "type".
[[maybe_unused]] const bool globalRecordsRegistered = (TResultRecord::describe(), TUserInfo::describe(),
    TServerInfo::describe(), TJSONStringList::describe(), true);
} // namespace
