#pragma once

// A record class held to its wire form written out by hand: one case a class, run as a table.
#include "server/JsonCodec.h"
#include "server/RecordClass.h"

#include <gtest/gtest.h>
#include <memory>

namespace golden {

struct Kind {
    const char* name;
    wire::Json (*filled)();
    const char* golden;
    wire::Json (*withIdOnly)(qint64 id);
    std::unique_ptr<wire::Record> (*read)(const wire::Json& value);
    wire::Json (*none)() = nullptr;
};

template <class T> wire::Json idOnly(qint64 id)
{
    T record;
    record.Id = id;
    return T::ToJSON(&record);
}

template <class T> std::unique_ptr<wire::Record> readBack(const wire::Json& value)
{
    return T::FromJSON(value);
}

template <class T> wire::Json none()
{
    return T::ToJSON(nullptr);
}

inline std::string caseName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param.name;
}

// The filled record travels in its golden form.
inline void expectGoldenForm(const Kind& kind)
{
    EXPECT_EQ(kind.filled().dump(), kind.golden);
}

// Reading the golden form gives the same record.
inline void expectReadBack(const Kind& kind)
{
    const auto record = kind.read(wire::parse(kind.golden));
    ASSERT_TRUE(record);
    EXPECT_EQ(wire::toJson(record.get()).dump(), kind.golden);
}

// A record sent with only its Id carries every other field as created: ids 0, texts empty,
// amounts "0" and dates the empty date, in the golden form's names and order.
inline void expectOnlyTheId(const Kind& kind)
{
    const wire::Json golden = wire::parse(kind.golden);
    const wire::Json sent = kind.withIdOnly(5);
    EXPECT_EQ(sent["type"], golden["type"]);
    ASSERT_EQ(sent["fields"].size(), golden["fields"].size());
    auto g = golden["fields"].begin();
    for (auto f = sent["fields"].begin(); f != sent["fields"].end(); ++f, ++g) {
        SCOPED_TRACE(f.key());
        EXPECT_EQ(f.key(), g.key());
        if (f.key() == "Id")
            EXPECT_EQ(f.value(), 5);
        else if (g->is_number())
            EXPECT_EQ(f.value(), 0);
        else if (g->is_string())
            EXPECT_EQ(f.value(), "");
        else if (g->front().get<std::string>().find('\r') != std::string::npos)
            EXPECT_EQ(f.value(), wire::Json::array({ "1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n" }));
        else
            EXPECT_EQ(f.value(), wire::Json::array({ "0" }));
    }
}

} // namespace golden
