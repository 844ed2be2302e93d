#include "server/u_Filtr.h"
#include "server/u_Sort.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString names(const TFiltrList& list)
{
    QStringList out;
    for (const auto& f : list.Fields)
        out << f->Field;
    return out.join(QLatin1Char(','));
}

class FilterList : public testing::Test {
protected:
    void SetUp() override
    {
        list.AddField(QStringLiteral("ID_VER"), QStringLiteral("1"), TOperator::opEqual, false);
        list.AddField(QStringLiteral("NAME"), QStringLiteral("x"), TOperator::opLike, false);
        list.AddField(QStringLiteral("id_ver"), 2, TOperator::opEqual, false);
    }
    TFiltrList list;
};

TEST_F(FilterList, TheTwoValueFormsOfAddField)
{
    const TFiltrField& text = *list.Fields[0];
    EXPECT_EQ(text.StringValue, QStringLiteral("1"));
    EXPECT_EQ(text.Value, QStringLiteral("1"));
    EXPECT_EQ(text.IntegerValue, 0);

    list.AddField(QStringLiteral("ID_STATE"), -5, TOperator::opGrather, true);
    const TFiltrField& number = *list.Fields.back();
    EXPECT_EQ(number.IntegerValue, -5);
    EXPECT_EQ(number.Value, QStringLiteral("-5"));
    EXPECT_TRUE(number.StringValue.isEmpty());
    EXPECT_EQ(number.ConditionOperator, TOperator::opGrather);
    EXPECT_TRUE(number.IsNot);
}

TEST_F(FilterList, FieldByNameIgnoresTheCaseOfAsciiLettersAndTakesTheLast)
{
    EXPECT_EQ(list.FieldByName(QStringLiteral("ID_VER")), list.Fields[2].get());
    EXPECT_EQ(list.FieldByName(QStringLiteral("name")), list.Fields[1].get());
    EXPECT_EQ(list.FieldByName(QStringLiteral("NAMES")), nullptr);
    list.AddField(QStringLiteral("ČÁST"), QString(), TOperator::opEqual, false);
    EXPECT_EQ(list.FieldByName(QStringLiteral("čÁST")), nullptr); // only A to Z fold
}

TEST_F(FilterList, DeleteFieldHandsTheFieldBackAndKeepsTheOrder)
{
    const TFiltrField* middle = list.Fields[1].get();
    const auto taken = list.DeleteField(middle);
    EXPECT_EQ(taken.get(), middle);
    EXPECT_EQ(names(list), QStringLiteral("ID_VER,id_ver"));
    EXPECT_EQ(list.DeleteField(nullptr), nullptr);
    EXPECT_EQ(list.DeleteField(middle), nullptr);
    EXPECT_EQ(list.Fields.size(), 2u);
}

TEST(SortList, AddFieldKeepsTheOrderOfAdding)
{
    TSortList list;
    list.AddField(QStringLiteral("NAME"), TSorting::srtDescending);
    auto second = std::make_unique<TSortField>();
    second->Field = QStringLiteral("ID");
    list.AddField(std::move(second));
    list.AddField(std::unique_ptr<TSortField>());
    ASSERT_EQ(list.Fields.size(), 2u);
    EXPECT_EQ(list.Fields[0]->Sorting, TSorting::srtDescending);
    EXPECT_EQ(list.Fields[1]->Field, QStringLiteral("ID"));
    EXPECT_EQ(list.Fields[1]->Sorting, TSorting::srtAscending);
}

} // namespace
