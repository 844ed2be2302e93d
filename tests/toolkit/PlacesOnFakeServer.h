/*
 * Gives tests of the places list a channel whose answers are scripted, so they run without a
 * server. A test class derives from the fixture and passes the rights to log in with and the id of
 * the third row. SetUp() logs in and scripts the calls that load the list, taking the page from
 * rows(). The test then drives the list on the session's channel, reads sent JSON with jsonText()
 * and can end by asking balanced().
 */
#pragma once

#include "app/SessionFakes.h"
#include "codelists/u_ProjectCodeLists.h"
#include "platform/MessageBoxes.h"

#include <gtest/gtest.h>

// The places list on a scripted channel with three entries, the second one archived.
namespace places_fixture {

inline const registers::Declaration& places()
{
    return *registers::projectCodeLists().front();
}

// The code is made from the id, so id 11 gets the code K11.
inline platform::ResultTable rows(std::initializer_list<std::tuple<qint64, const char*, const char*>> list)
{
    using namespace Qt::StringLiterals;
    platform::ResultTable table;
    table.columns = { { u"ID"_s, platform::FieldType::Int64 },
        { u"NAME"_s, platform::FieldType::WideString, platform::FieldSubType::None, 200 },
        { u"STATE"_s, platform::FieldType::WideString, platform::FieldSubType::None, 1 },
        { u"CODE"_s, platform::FieldType::WideString, platform::FieldSubType::None, 6 } };
    for (const auto& [id, name, state] : list)
        table.rows.push_back(
            { qlonglong(id), QString::fromUtf8(name), QLatin1String(state), u"K%1"_s.arg(id) });
    return table;
}

// std::get throws when the value holds something other than JSON, which fails the calling test.
inline QString jsonText(const platform::MethodValue& value)
{
    return QString::fromStdString(std::get<nlohmann::ordered_json>(value).dump());
}

class PlacesOnFakeServer : public testing::Test {
protected:
    PlacesOnFakeServer(QStringList rights, qint64 lastId)
        : m_rights(std::move(rights))
        , m_lastId(lastId)
    {
    }
    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        platform::MessageBoxes::reset();
        session.setTestLogin(m_rights);
        for (const char* method : { "setFiltr", "setOrder" })
            session.channel->answer(u"TdsnProjectPlaces."_s + QLatin1String(method), platform::NoValue {});
        // The count must agree with the three rows of the page below.
        session.channel->answer(u"TdsnProjectPlaces.getRecordCount"_s, qint64(3));
        session.channel->answer(u"TdsnProjectPlaces.getResultLimit"_s,
            rows({ { 11, "Centrum", "A" }, { 12, "Zahrádky", "N" }, { m_lastId, "Mimo město", "A" } }));
    }
    // True as well when nothing was opened, since both counts are then zero.
    bool balanced() const { return session.channel->openCount() == session.channel->closeCount(); }

    TestSession session;

private:
    QStringList m_rights;
    qint64 m_lastId;
};

} // namespace places_fixture
