/*
 * Holds the record classes to their exact wire text, in both directions. A record goes out through
 * ToJSON or wire::toJson and is compared as dumped text; text comes in through wire::parse and
 * then FromJSON or wire::fromJson, which rebuild an object from the fields its class describes.
 * Objects take their "id" numbers in the order they are written, from 1 for the outermost, and a
 * "ref" points back to such a number. What cannot be converted raises ConversionError. Since whole
 * texts are compared, the order of the fields counts as much as their names.
 */
#include "platform/ConversionError.h"
#include "server/FieldCodec.h"
#include "server/u_Filtr.h"
#include "server/u_RecContact.h"
#include "server/u_RecProject.h"
#include "server/u_Sort.h"
#include "server/u_globalRecord.h"
#include "server/u_recProjectAction.h"
#include "server/u_recProjectEditor.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using platform::ConversionError;
using wire::Json;

namespace {

// Goes through wire::parse, so a literal passes the same nesting and syntax checks as other text,
// and a malformed one throws ConversionError here, before any record is read.
Json parsed(const char* text)
{
    return wire::parse(text);
}

// The filter a register builds for the list of a version, as it goes to setFiltr.
TEST(RecordJson, FilterListHasTheWireFormInMemberOrder)
{
    // The list itself takes id 1 and its fields take 2, 3 and 4 in the order they were added, so
    // the order of the AddField calls shows in the golden text.
    TFiltrList list;
    auto version = std::make_unique<TFiltrField>();
    version->Field = u"ID_VER"_s;
    version->ConditionOperator = TOperator::opEqual;
    version->Value = u"123"_s;
    list.AddField(std::move(version));
    // The text overload puts its value into both StringValue and Value and leaves IntegerValue at
    // 0.
    list.AddField(u"LIKE"_s, u"most"_s, TOperator::opLike, false);
    // The integer overload fills IntegerValue and repeats the number as text: -5 gives
    // "IntegerValue":-5 and "Value":"-5", with StringValue empty. The last argument becomes IsNot.
    list.AddField(u"ID_STATE"_s, -5, TOperator::opIn, true);

    EXPECT_EQ(TFiltrList::ToJSON(&list).dump(),
        R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[)"
        R"({"type":"u_Filtr.TFiltrField","id":2,"fields":{"Field":"ID_VER","ConditionOperator":"opEqual",)"
        R"("StringValue":"","IntegerValue":0,"Value":"123","IsNot":false}},)"
        R"({"type":"u_Filtr.TFiltrField","id":3,"fields":{"Field":"LIKE","ConditionOperator":"opLike",)"
        R"("StringValue":"most","IntegerValue":0,"Value":"most","IsNot":false}},)"
        R"({"type":"u_Filtr.TFiltrField","id":4,"fields":{"Field":"ID_STATE","ConditionOperator":"opIn",)"
        R"("StringValue":"","IntegerValue":-5,"Value":"-5","IsNot":true}}]}})");
}

// A register's condition is an object with only its value set; the text form of AddField, which no
// register calls, carries the value twice. A date bound goes as the seven lines in both.
TEST(RecordJson, ARegistersConditionLeavesStringAndIntegerValueEmpty)
{
    // Year, month, day and four time parts, each without leading zeros and each closed by CR LF,
    // the last one included: this is midnight of 31 May 2014.
    const QString date = u"2014\r\n5\r\n31\r\n0\r\n0\r\n0\r\n0\r\n"_s;
    auto byHand = std::make_unique<TFiltrField>();
    byHand->Field = u"ID_VER"_s;
    byHand->ConditionOperator = TOperator::opEqual;
    byHand->Value = u"184"_s;
    // The lambdas borrow byHand and date by reference, so both have to outlive the table. The
    // first add moves byHand into the list and may therefore run just once; a second run would
    // hand over a null pointer.
    struct Case {
        const char* name;
        std::function<void(TFiltrList&)> add;
        const char* fields;
    } cases[] = {
        { "object filled by hand", [&](TFiltrList& l) { l.AddField(std::move(byHand)); },
            R"({"Field":"ID_VER","ConditionOperator":"opEqual","StringValue":"","IntegerValue":0,)"
            R"("Value":"184","IsNot":false})" },
        { "object as the registers make it",
            [](TFiltrList& l) {
                l.AddField(TFiltrField::Condition(u"ID_VER"_s, TOperator::opEqual, u"184"_s));
            },
            R"({"Field":"ID_VER","ConditionOperator":"opEqual","StringValue":"","IntegerValue":0,)"
            R"("Value":"184","IsNot":false})" },
        { "date bound as the registers make it",
            [&](TFiltrList& l) {
                l.AddField(TFiltrField::Condition(u"START_DATE_FROM"_s, TOperator::opGratherOrEqual, date));
            },
            R"({"Field":"START_DATE_FROM","ConditionOperator":"opGratherOrEqual","StringValue":"",)"
            R"("IntegerValue":0,"Value":"2014\r\n5\r\n31\r\n0\r\n0\r\n0\r\n0\r\n","IsNot":false})" },
        { "text form", [](TFiltrList& l) { l.AddField(u"ID_VER"_s, u"184"_s, TOperator::opEqual, false); },
            R"({"Field":"ID_VER","ConditionOperator":"opEqual","StringValue":"184","IntegerValue":0,)"
            R"("Value":"184","IsNot":false})" },
        { "text form of a date bound",
            [&](TFiltrList& l) { l.AddField(u"START_DATE_TO"_s, date, TOperator::opGratherOrEqual, false); },
            R"({"Field":"START_DATE_TO","ConditionOperator":"opGratherOrEqual",)"
            R"("StringValue":"2014\r\n5\r\n31\r\n0\r\n0\r\n0\r\n0\r\n","IntegerValue":0,)"
            R"("Value":"2014\r\n5\r\n31\r\n0\r\n0\r\n0\r\n0\r\n","IsNot":false})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFiltrList list;
        c.add(list);
        const Json sent = TFiltrList::ToJSON(&list);
        // This has to stop the test when the list is not of size one: sent is const, and the const
        // operator[] of the JSON library does not check an index, so reading element 0 of an empty
        // array would be undefined.
        ASSERT_EQ(sent["fields"]["Fields"].size(), 1u);
        // Comparing the inner "fields" object leaves out the type and id, which do not differ
        // between the ways of adding a condition.
        EXPECT_EQ(sent["fields"]["Fields"][0]["fields"].dump(), c.fields);
    }
}

TEST(RecordJson, GoldenFormsOfTheSharedRecords)
{
    TSortList sort;
    sort.AddField(u"VERSION"_s, TSorting::srtDescending);
    TResultRecord result;
    // The number is 2^53 + 1. A pass through a double would round it to 9007199254740992, so the
    // golden text fails as soon as an ID stops being handled as an integer.
    result.ID = 9'007'199'254'740'993; // beyond a double's exact integers
    result.Position = 26;
    TUserInfo user;
    user.IDAuth = -1;
    user.FullName = u"Jana Nováková"_s;
    TJSONStringList rights;
    rights.List = { u"Role_Admin"_s, u"Role_I_Am_Contact"_s };
    TRightList contactRights;
    auto right = std::make_unique<TRightField>();
    // ID and Name stay unset, and the golden text shows that they are still written, as 0 and "",
    // instead of being left out.
    right->IDRight = 7;
    contactRights.AddRight(std::move(right));
    TRightList noRights;

    // The Json values are made while the table is built, so the temporary empty lists need to live
    // only until their ToJSON returns. The rows also keep two cases apart: an empty list is an
    // object with an empty array, whereas a null pointer is the JSON value null.
    struct Case {
        const char* name;
        Json json;
        const char* golden;
    } cases[] = {
        { "sort", TSortList::ToJSON(&sort),
            R"({"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[{"type":"u_Sort.TSortField","id":2,)"
            R"("fields":{"Field":"VERSION","Sorting":"srtDescending"}}]}})" },
        { "empty sort", TSortList::ToJSON(std::make_unique<TSortList>().get()),
            R"({"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[]}})" },
        { "empty filter", TFiltrList::ToJSON(std::make_unique<TFiltrList>().get()),
            R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[]}})" },
        { "result", wire::toJson(&result),
            R"({"type":"u_globalRecord.TResultRecord","id":1,"fields":{"ID":9007199254740993,"Position":26}})" },
        { "user", wire::toJson(&user),
            R"({"type":"u_globalRecord.TUserInfo","id":1,"fields":{"IDAuth":-1,"FullName":"Jana Nováková"}})" },
        { "string list", TJSONStringList::ToJSON(&rights),
            R"({"type":"u_globalRecord.TJSONStringList","id":1,"fields":{"List":["Role_Admin","Role_I_Am_Contact"]}})" },
        { "rights", TRightList::ToJSON(&contactRights),
            R"({"type":"u_RecContact.TRightList","id":1,"fields":{"Rights":[{"type":"u_RecContact.TRightField",)"
            R"("id":2,"fields":{"ID":0,"IDRight":7,"Name":""}}]}})" },
        { "no rights", TRightList::ToJSON(&noRights),
            R"({"type":"u_RecContact.TRightList","id":1,"fields":{"Rights":[]}})" },
        { "nil", TFiltrList::ToJSON(nullptr), "null" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.json.dump(), c.golden);
    }
}

TEST(RecordJson, ReadsBackWhatItWrites)
{
    TFiltrList list;
    list.AddField(u"START_DATE_FROM"_s, u"2014\r\n5\r\n31\r\n0\r\n0\r\n0\r\n0\r\n"_s,
        TOperator::opGratherOrEqual, false);
    list.AddField(u"ID_SUBJ"_s, 42, TOperator::opEqual, false);
    // Going through dumped text and not just the Json value brings the escaping in as well: the CR
    // LF pairs of the date have to come back as real line ends.
    const auto back = TFiltrList::FromJSON(wire::parse(TFiltrList::ToJSON(&list).dump()));
    ASSERT_EQ(back->Fields.size(), 2u);
    EXPECT_EQ(back->Fields[0]->Value, list.Fields[0]->Value);
    EXPECT_EQ(back->Fields[0]->ConditionOperator, TOperator::opGratherOrEqual);
    EXPECT_EQ(back->Fields[1]->IntegerValue, 42);
    // The integer overload made this text from 42, and it is read back from its own field,
    // independently of IntegerValue.
    EXPECT_EQ(back->Fields[1]->Value, u"42"_s);

    TResultRecord result;
    // Both ends of the 64-bit range have to survive writing, parsing and reading without a change
    // of sign or a turn into floating point.
    result.ID = INT64_MAX;
    result.Position = INT64_MIN;
    const auto readResult = wire::fromJson<TResultRecord>(wire::parse(wire::toJson(&result).dump()));
    EXPECT_EQ(readResult->ID, INT64_MAX);
    EXPECT_EQ(readResult->Position, INT64_MIN);

    const auto strings = TJSONStringList::FromJSON(
        parsed(R"({"type":"u_globalRecord.TJSONStringList","id":1,"fields":{"List":[]}})"));
    // An empty array means a record that exists and holds nothing, so the result must not be null.
    // The check is fatal because the next line dereferences it.
    ASSERT_TRUE(strings);
    EXPECT_TRUE(strings->List.isEmpty());
}

TEST(RecordJson, NullReadsAsNoRecordButAsAnEmptyList)
{
    // A string list and a single record read null as a null pointer, so the caller has to test for
    // it. The overload without a class does the same, although null carries no type name to look
    // up.
    EXPECT_EQ(TJSONStringList::FromJSON(Json(nullptr)), nullptr);
    EXPECT_EQ(wire::fromJson<TUserInfo>(Json(nullptr)), nullptr);
    EXPECT_EQ(wire::fromJson(Json(nullptr)), nullptr);
    // Filter and sort lists differ from the records above: null gives a new list without fields,
    // so code that receives one can walk Fields without testing the pointer.
    const auto filter = TFiltrList::FromJSON(Json(nullptr));
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->Fields.empty());
    const auto sort = TSortList::FromJSON(Json(nullptr));
    ASSERT_TRUE(sort);
    EXPECT_TRUE(sort->Fields.empty());
}

TEST(RecordJson, TheClassComesFromTheTypeName)
{
    // Without a template argument the reader has just the "type" text to go by; it looks the class
    // up and returns the object through a base pointer, which is why the test checks the dynamic
    // type below.
    const auto record
        = wire::fromJson(parsed(R"({"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[]}})"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->classInfo().typeName(), "u_Sort.TSortList");
    EXPECT_NE(dynamic_cast<TSortList*>(record.get()), nullptr);
    // The addresses are compared, so the registry has to hold the very description that describe()
    // returns and not an equal one.
    EXPECT_EQ(wire::ClassRegistry::instance().find("u_Filtr.TFiltrField"), &TFiltrField::describe());
}

// An object met again is written once and then referenced; the reader resolves it to an equal copy.
TEST(RecordJson, AReferenceReadsAsACopyOfTheObjectMetBefore)
{
    // The second element has a "ref" in place of "id" and "fields", so its values can come only
    // from the object read as number 2.
    const auto list = TSortList::FromJSON(
        parsed(R"({"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[)"
               R"({"type":"u_Sort.TSortField","id":2,"fields":{"Field":"NAME","Sorting":"srtDescending"}},)"
               R"({"type":"u_Sort.TSortField","ref":2}]}})"));
    ASSERT_EQ(list->Fields.size(), 2u);
    // The list owns its elements through unique pointers, so two slots may not share one object:
    // it would be deleted twice. Hence a copy with an address of its own and equal fields.
    EXPECT_NE(list->Fields[0].get(), list->Fields[1].get());
    EXPECT_EQ(list->Fields[1]->Field, u"NAME"_s);
    EXPECT_EQ(list->Fields[1]->Sorting, TSorting::srtDescending);
}

TEST(RecordJson, BadFormsRaiseAConversionErrorNamingThePlace)
{
    // A well-formed element with id 2. Placed before a bad one, it moves the fault to index 1,
    // which shows that the path in the message counts real positions.
    const char* field
        = R"({"type":"u_Filtr.TFiltrField","id":2,"fields":{"Field":"A","ConditionOperator":"opEqual",)"
          R"("StringValue":"","IntegerValue":0,"Value":"1","IsNot":false}})";
    // Messages begin with the class, followed by the member and index where the fault lies deeper.
    // 4294967296 is 2^32 and does not fit the integer field. A "ref" to 1 fails because the list
    // with that number is still being read, while 7 was never met. The row with the repeated id
    // also has a text for IsNot, yet the message names the id: that check comes before the fields
    // are read.
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        { R"([1,2])", "u_Filtr.TFiltrList: expected an object or null, found array" },
        { R"("text")", "u_Filtr.TFiltrList: expected an object or null, found string" },
        { R"({"type":"u_Sort.TSortList","id":1,"fields":{"Fields":[]}})",
            "u_Filtr.TFiltrList: type \"u_Sort.TSortList\" where \"u_Filtr.TFiltrList\" was expected" },
        { R"({"id":1,"fields":{"Fields":[]}})", "u_Filtr.TFiltrList: the object has no \"type\"" },
        { R"({"type":"u_Filtr.TFiltrList","fields":{"Fields":[]}})",
            "u_Filtr.TFiltrList: the object has no \"id\"" },
        { R"({"type":"u_Filtr.TFiltrList","id":1.5,"fields":{"Fields":[]}})",
            "u_Filtr.TFiltrList: \"id\" is not an integer" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":[]})",
            "u_Filtr.TFiltrList: the object has no \"fields\" object" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{}})",
            "u_Filtr.TFiltrList: missing field \"Fields\"" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[],"Extra":1}})",
            "u_Filtr.TFiltrList: unknown field \"Extra\"" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":{}}})",
            "u_Filtr.TFiltrList.Fields: expected an array of objects, found object" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[null]}})",
            "u_Filtr.TFiltrList.Fields[0]: expected an object, found null" },
        { std::string(R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[)") + field + ","
                + R"({"type":"u_Filtr.TFiltrField","id":3,"fields":{"Field":"A","ConditionOperator":"opFoo",)"
                + R"("StringValue":"","IntegerValue":0,"Value":"1","IsNot":false}}]}})",
            "u_Filtr.TFiltrList.Fields[1].ConditionOperator: \"opFoo\" is not a value of TOperator" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[{"type":"u_Filtr.TFiltrField","id":2,)"
          R"("fields":{"Field":"A","ConditionOperator":"opEqual","StringValue":"","IntegerValue":4294967296,)"
          R"("Value":"1","IsNot":false}}]}})",
            "u_Filtr.TFiltrList.Fields[0].IntegerValue: 4294967296 is out of range" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[{"type":"u_Filtr.TFiltrField","id":2,)"
          R"("fields":{"Field":"A","ConditionOperator":"opEqual","StringValue":"","IntegerValue":0,)"
          R"("Value":1,"IsNot":false}}]}})",
            "u_Filtr.TFiltrList.Fields[0].Value: expected a string, found number" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[{"type":"u_Filtr.TFiltrField","id":1,)"
          R"("fields":{"Field":"A","ConditionOperator":"opEqual","StringValue":"","IntegerValue":0,)"
          R"("Value":"1","IsNot":"false"}}]}})",
            "u_Filtr.TFiltrList.Fields[0]: \"id\" 1 is used twice" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[{"type":"u_Filtr.TFiltrField","ref":1}]}})",
            "u_Filtr.TFiltrList.Fields[0]: \"ref\" 1 refers to an object that contains it" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[{"type":"u_Filtr.TFiltrField","ref":7}]}})",
            "u_Filtr.TFiltrList.Fields[0]: \"ref\" 7 names no object read before" },
        { R"({"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":[{"type":"u_Sort.TSortField","id":2,)"
          R"("fields":{"Field":"A","Sorting":"srtAscending"}}]}})",
            "u_Filtr.TFiltrList.Fields[0]: type \"u_Sort.TSortField\" where \"u_Filtr.TFiltrField\" was "
            "expected" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            // Each of these texts is valid JSON, so the parser lets them through and the message
            // compared below comes from the reading of the record.
            TFiltrList::FromJSON(wire::parse(c.json));
            // A non-fatal failure, so that the rows after a wrongly accepted one still run.
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(RecordJson, ServerInfoCarriesTheFormatSettingsAsTheirArrayOf22Values)
{
    TServerInfo info;
    info.Version = u"2.1.0.17"_s;
    info.EconomyInterface = true;
    platform::FormatSettings& s = info.LocaleInfo;
    // Fills the settings from Qt's locale data, which may differ between Qt releases. The
    // assignments that follow therefore fix the values that are later compared with literals,
    // except for the one at index 19, which is not set here.
    s = platform::FormatSettings::fromLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    s.currencyString = u"Kč"_s;
    s.shortDateFormat = u"dd.mm.yyyy"_s;
    s.eraInfo = { { u"n. l."_s, 0, -693593, 2958465 } };
    s.decimalSeparator = QLatin1Char(',');
    // A no-break space, outside ASCII, so it also shows that a single character is written as
    // UTF-8 text.
    s.thousandSeparator = QChar(0xA0);
    s.normalizedLocaleName = u"cs-CZ"_s;

    const Json json = wire::toJson(&info);
    const Json& fields = json["fields"];
    std::vector<std::string> names;
    for (const auto& [name, value] : fields.items())
        names.push_back(name);
    // The names were gathered in iteration order and the JSON object keeps its insertion order, so
    // this fixes the sequence of the fields as well as their presence.
    EXPECT_EQ(names,
        (std::vector<std::string> { "Version", "MSProjectInterface", "EconomyInterface", "SSLInterface",
            "PersonalDB", "ClientUrl", "Test", "LocaleInfo" }));
    const Json& locale = fields["LocaleInfo"];
    ASSERT_TRUE(locale.is_array());
    // The settings travel without names, and a value is known by its position alone. Inserting or
    // dropping one would shift the rest, which is why the count is checked before the single
    // positions.
    ASSERT_EQ(locale.size(), 22u);
    EXPECT_EQ(locale[0], "Kč");
    EXPECT_EQ(locale[6], "dd.mm.yyyy");
    EXPECT_EQ(locale[12].size(), 12u);
    EXPECT_EQ(locale[14].size(), 7u);
    // Each era is an array of its own inside the outer one. Its last two numbers are written as
    // floating point, -693593.0 and not -693593, although they were given as integers.
    EXPECT_EQ(locale[16].dump(), R"([["n. l.",0,-693593.0,2958465.0]])");
    EXPECT_EQ(locale[17], "\u00a0");
    EXPECT_EQ(locale[18], ",");
    EXPECT_EQ(locale[19], 50);
    EXPECT_EQ(locale[21], "cs-CZ");

    const auto back = wire::fromJson<TServerInfo>(wire::parse(json.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Version, info.Version);
    EXPECT_TRUE(back->EconomyInterface);
    // Compares the settings as a whole, so it also covers the positions not looked at one by one
    // above.
    EXPECT_EQ(back->LocaleInfo, info.LocaleInfo);

    Json shortLocale = json;
    // Removes the last of the 22 values. The reader must refuse the shorter array as a whole and
    // not fill the gap with a default.
    shortLocale["fields"]["LocaleInfo"].erase(21);
    try {
        wire::fromJson<TServerInfo>(shortLocale);
        ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "u_globalRecord.TServerInfo.LocaleInfo: expected an array of 22 values");
    }
    Json badMonth = json;
    // The outer array keeps its 22 values here; the fault is a number inside the nested array at
    // index 13, so the types of nested elements are checked too.
    badMonth["fields"]["LocaleInfo"][13][4] = 5;
    EXPECT_THROW(wire::fromJson<TServerInfo>(badMonth), ConversionError);
}

TEST(RecordJson, ProjectRecordWritesEveryDateAsTheDateTextInAnArray)
{
    TProjectRecordInit project;
    // A record with nothing set is still written in full. This value is kept and later copied to
    // build the bad forms, so it has to stay unchanged.
    const Json zero = TProjectRecordInit::ToJSON(&project);
    const Json& fields = zero["fields"];
    ASSERT_EQ(fields.size(), 49u);
    EXPECT_EQ(fields.front(), 0);
    // front() on the JSON value gives just the first value, not its name. The underlying ordered
    // object is a sequence of name and value pairs, which gives access to the first and the last
    // name.
    const auto& members = fields.get_ref<const Json::object_t&>();
    EXPECT_EQ(members.front().first, "Id");
    EXPECT_EQ(members.back().first, "EcoUcs");
    for (const char* date : { "StartDatePrepare", "StartDateRun", "StopDate", "BillDate" }) {
        SCOPED_TRACE(date);
        // A date that was never set is written as midnight of 30 December 1899, not as null, and
        // its text stands alone in an array.
        EXPECT_EQ(fields[date].dump(), R"(["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"])");
    }

    // Five thousand million exceeds 32 bits, so the round trip fails if the Id is narrowed on the
    // way.
    project.Id = 5'000'000'000;
    project.Name = u"Rekonstrukce mostu"_s;
    project.IdState = 30;
    // Every part differs, so swapped parts would show after the round trip, and 678 proves that
    // the milliseconds are kept.
    project.StartDateRun = *platform::DateTime::fromParts(2015, 1, 2, 3, 4, 5, 678);
    project.EcoUcsYes = u"A"_s;
    const auto back = TProjectRecordInit::FromJSON(wire::parse(TProjectRecordInit::ToJSON(&project).dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Id, project.Id);
    EXPECT_EQ(back->Name, project.Name);
    EXPECT_EQ(back->IdState, 30);
    EXPECT_EQ(back->StartDateRun, project.StartDateRun);
    EXPECT_EQ(back->EcoUcsYes, u"A"_s);

    Json badDate = zero;
    // The form is right, seven lines in an array, but February has no 30th day. The message gives
    // the path of the field and then the date without padding, 2015-2-30.
    badDate["fields"]["StopDate"] = Json::array({ "2015\r\n2\r\n30\r\n0\r\n0\r\n0\r\n0\r\n" });
    try {
        TProjectRecordInit::FromJSON(badDate);
        ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(
            e.what(), "u_RecProject.TProjectRecordInit.StopDate: invalid argument to date encode: 2015-2-30");
    }
    // Replaces the whole array by a bare text. Just the kind of exception is checked here, not its
    // message.
    badDate["fields"]["StopDate"] = "2015";
    EXPECT_THROW(TProjectRecordInit::FromJSON(badDate), ConversionError);
}

TEST(RecordJson, ProjectEditorRecord)
{
    TProjectEditorRecord editor;
    editor.IDVer = 12;
    editor.IDAuth = 34;
    // ID and FullName were not set and appear as 0 and "", so the reader of this text finds all
    // four fields.
    EXPECT_EQ(TProjectEditorRecord::ToJSON(&editor).dump(),
        R"({"type":"u_recProjectEditor.TProjectEditorRecord","id":1,"fields":{"ID":0,"IDVer":12,"IDAuth":34,)"
        R"("FullName":""}})");
    // A missing record is null in both directions; reading null does not make an empty editor
    // record.
    EXPECT_EQ(TProjectEditorRecord::ToJSON(nullptr), Json(nullptr));
    EXPECT_EQ(TProjectEditorRecord::FromJSON(Json(nullptr)), nullptr);
}

TEST(RecordJson, ProjectActionRecord)
{
    TProjectActionRecord empty;
    // The defaults in full: zeros, empty texts, and for both dates the 1899 text that also stands
    // for an unset date in the project record.
    EXPECT_EQ(TProjectActionRecord::ToJSON(&empty).dump(),
        R"({"type":"u_recProjectAction.TProjectActionRecord","id":1,"fields":{"ID":0,"IDVer":0,"Name":"",)"
        R"("StartDate":["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"],)"
        R"("StopDate":["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"],"IdSubj":0,"IdPlace":0,"State":""}})");

    TProjectActionRecord action;
    action.ID = 7;
    // Above 2^32, so a version number cut to 32 bits would come back as 705032705.
    action.IDVer = 5'000'000'001;
    action.Name = u"Lávka přes Kormidku"_s;
    action.StartDate = *platform::DateTime::fromParts(2026, 4, 1);
    action.StopDate = *platform::DateTime::fromParts(2026, 10, 31);
    action.IdSubj = 3;
    action.IdPlace = 4;
    const Json json = TProjectActionRecord::ToJSON(&action);
    // The date was made from year, month and day alone; the four time lines are still written, as
    // zeros, because the text always has seven lines.
    EXPECT_EQ(json["fields"]["StopDate"].dump(), R"(["2026\r\n10\r\n31\r\n0\r\n0\r\n0\r\n0\r\n"])");
    const auto back = TProjectActionRecord::FromJSON(wire::parse(json.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ID, 7);
    EXPECT_EQ(back->IDVer, 5'000'000'001);
    EXPECT_EQ(back->Name, action.Name);
    EXPECT_EQ(back->StartDate, action.StartDate);
    EXPECT_EQ(back->StopDate, action.StopDate);
    EXPECT_EQ(back->IdSubj, 3);
    EXPECT_EQ(back->IdPlace, 4);
    // State was never set, so it is written as "" and read back as such. Qt treats a null and an
    // empty QString as equal, and the test does not tell them apart.
    EXPECT_EQ(back->State, QString());
    EXPECT_EQ(TProjectActionRecord::ToJSON(nullptr), Json(nullptr));
}

// Arrays and objects may nest 64 deep, not 65; brackets inside a text are no nesting; text that
// is not JSON, or has more after the value, is refused as such.
TEST(RecordJson, ParseBoundsTheNestingAndRefusesMalformedText)
{
    // arrays(3) gives "[[[]]]": the depth is the number of opening brackets.
    const auto arrays
        = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    // objects(2) gives {"a":{"a":1}}. The number in the middle adds no level, so the depth is
    // again the number of opening braces.
    const auto objects = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "{\"a\":";
        text += "1";
        return text + std::string(size_t(depth), '}');
    };
    // Two hundred brackets in a text, yet the real depth is 1. A check that counted characters
    // without following the quotes would refuse it.
    const std::string bracketsInText = "[\"" + std::string(200, '[') + "\"]";
    // The first 65 characters are just the opening brackets, and the x then breaks the syntax. The
    // text is both too deep and malformed; the depth has to be reported, as the limit is passed
    // before the x is reached.
    const std::string deepThenBroken = arrays(65).substr(0, 65) + "x";
    enum Outcome { Read, TooDeep, NotJson };
    // Arrays and objects share one count: an array around 63 objects makes 64 levels and is read,
    // around 64 objects it makes 65 and is refused. The outcomes tell the two reasons for a
    // refusal apart.
    struct Case {
        std::string text;
        Outcome outcome;
    } const cases[] = {
        { arrays(64), Read },
        { arrays(65), TooDeep },
        { objects(64), Read },
        { objects(65), TooDeep },
        { "[" + objects(63) + "]", Read },
        { "[" + objects(64) + "]", TooDeep },
        { bracketsInText, Read },
        { deepThenBroken, TooDeep },
        { "{\"a\":[1,2}", NotJson },
        { "[1] [2]", NotJson },
        { "", NotJson },
        { "  {\"a\" : [ true , null ] }  ", Read },
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters, since the deep texts would swamp the output.
        SCOPED_TRACE(c.text.substr(0, 80));
        try {
            const Json value = wire::parse(c.text);
            EXPECT_EQ(c.outcome, Read);
            // The bounded parser may only refuse more than the library does; what it accepts has
            // to have the same value as a plain parse.
            EXPECT_EQ(value, Json::parse(c.text));
        } catch (const ConversionError& e) {
            const std::string message = e.what();
            // A message without the nesting phrase counts as NotJson at first, and the check below
            // then requires its own wording. A refusal of a row marked Read fails here either way.
            EXPECT_EQ(
                c.outcome, message.find("nests deeper than 64") != std::string::npos ? TooDeep : NotJson)
                << message;
            if (c.outcome == NotJson)
                EXPECT_NE(message.find("not valid JSON"), std::string::npos) << message;
        }
    }
}

TEST(RecordJson, UnknownTypesAndMalformedTextAreRefused)
{
    // The text is well formed, but no class is registered under this name, so there is nothing to
    // build.
    EXPECT_THROW(
        wire::fromJson(parsed(R"({"type":"u_Nothing.TNothing","id":1,"fields":{}})")), ConversionError);
    EXPECT_THROW(wire::parse("{\"type\":"), ConversionError);
    // 1e3 equals 1000, but the exponent makes the parser store a floating-point number, and an
    // integer field does not take one even when its value is whole.
    EXPECT_THROW(wire::fromJson<TResultRecord>(parsed(
                     R"({"type":"u_globalRecord.TResultRecord","id":1,"fields":{"ID":1e3,"Position":0}})")),
        ConversionError);
}

} // namespace

namespace {

// Two levels of nesting, which no shared record has, to read a reference to an object that
// holds objects of its own.
class TLeaf : public wire::RecordOf<TLeaf> {
public:
    qint64 ID = 0;
    static const wire::ClassInfo& describe()
    {
        // The static is initialised on the first call, so the class is declared once and later
        // calls return the same description.
        static const auto& info = wire::declare<TLeaf>("u_test.TLeaf", wire::field("ID", &TLeaf::ID));
        return info;
    }
};

class TBranch : public wire::RecordOf<TBranch> {
public:
    // The branch owns its leaf. A null pointer is allowed and goes as the JSON value null, unlike
    // an element of a list of objects.
    std::unique_ptr<TLeaf> Leaf;
    static const wire::ClassInfo& describe()
    {
        static const auto& info
            = wire::declare<TBranch>("u_test.TBranch", wire::field("Leaf", &TBranch::Leaf));
        return info;
    }
};

class TTree : public wire::RecordOf<TTree> {
public:
    // Each branch is owned by its slot, so a branch that is referenced later in the list needs a
    // full copy.
    std::vector<std::unique_ptr<TBranch>> Branches;
    static const wire::ClassInfo& describe()
    {
        static const auto& info
            = wire::declare<TTree>("u_test.TTree", wire::field("Branches", &TTree::Branches));
        return info;
    }
};

TEST(RecordJson, AReferencedObjectBringsItsNestedObjectsAlong)
{
    // The second branch refers to number 2, which has a leaf of its own; the third has no leaf.
    // This covers a reference with nested content next to an empty member.
    const auto tree = TTree::FromJSON(wire::parse(
        R"({"type":"u_test.TTree","id":1,"fields":{"Branches":[)"
        R"({"type":"u_test.TBranch","id":2,"fields":{"Leaf":{"type":"u_test.TLeaf","id":3,"fields":{"ID":9}}}},)"
        R"({"type":"u_test.TBranch","ref":2},)"
        R"({"type":"u_test.TBranch","id":4,"fields":{"Leaf":null}}]}})"));
    ASSERT_EQ(tree->Branches.size(), 3u);
    ASSERT_TRUE(tree->Branches[1]->Leaf);
    EXPECT_EQ(tree->Branches[1]->Leaf->ID, 9);
    // The copy goes all the way down. If both branches kept the same leaf, two unique pointers
    // would delete it.
    EXPECT_NE(tree->Branches[1]->Leaf.get(), tree->Branches[0]->Leaf.get());
    EXPECT_FALSE(tree->Branches[2]->Leaf);

    TTree written;
    written.Branches.push_back(std::make_unique<TBranch>());
    written.Branches.back()->Leaf = std::make_unique<TLeaf>();
    written.Branches.push_back(std::make_unique<TBranch>());
    // Numbers are given depth first: the tree is 1, the first branch 2, its leaf 3, and so the
    // second branch is 4. Its null leaf uses up no number.
    EXPECT_EQ(TTree::ToJSON(&written).dump(),
        R"({"type":"u_test.TTree","id":1,"fields":{"Branches":[)"
        R"({"type":"u_test.TBranch","id":2,"fields":{"Leaf":{"type":"u_test.TLeaf","id":3,"fields":{"ID":0}}}},)"
        R"({"type":"u_test.TBranch","id":4,"fields":{"Leaf":null}}]}})");

    // A nested object that reuses an id of another object is still refused.
    EXPECT_THROW(
        TTree::FromJSON(wire::parse(
            R"({"type":"u_test.TTree","id":1,"fields":{"Branches":[)"
            R"({"type":"u_test.TBranch","id":2,"fields":{"Leaf":{"type":"u_test.TLeaf","id":2,"fields":{"ID":9}}}}]}})")),
        ConversionError);
}

} // namespace
