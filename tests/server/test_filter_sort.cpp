/*
 * Checks how filter and sort lists take, find and give back their fields. A shared fixture fills a
 * filter list with three fields before each test, two of them with names that differ only in case,
 * so that lookup and removal have a duplicate to deal with. Both lists own their fields through
 * smart pointers and keep the order of adding; the sort list is built inside its own test.
 */
#include "server/u_Filtr.h"
#include "server/u_Sort.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Joins the names in list order, so one comparison proves both what is left and its order.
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
        list.AddField(u"ID_VER"_s, u"1"_s, TOperator::opEqual, false);
        list.AddField(u"NAME"_s, u"x"_s, TOperator::opLike, false);
        list.AddField(u"id_ver"_s, 2, TOperator::opEqual, false);
    }
    TFiltrList list;
};

TEST_F(FilterList, TheTwoValueFormsOfAddField)
{
    const TFiltrField& text = *list.Fields[0];
    EXPECT_EQ(text.StringValue, u"1"_s);
    EXPECT_EQ(text.Value, u"1"_s);
    EXPECT_EQ(text.IntegerValue, 0);

    list.AddField(u"ID_STATE"_s, -5, TOperator::opGrather, true);
    const TFiltrField& number = *list.Fields.back();
    EXPECT_EQ(number.IntegerValue, -5);
    EXPECT_EQ(number.Value, u"-5"_s);
    EXPECT_TRUE(number.StringValue.isEmpty());
    EXPECT_EQ(number.ConditionOperator, TOperator::opGrather);
    EXPECT_TRUE(number.IsNot);
}

TEST_F(FilterList, FieldByNameIgnoresTheCaseOfAsciiLettersAndTakesTheLast)
{
    EXPECT_EQ(list.FieldByName(u"ID_VER"_s), list.Fields[2].get());
    EXPECT_EQ(list.FieldByName(u"name"_s), list.Fields[1].get());
    EXPECT_EQ(list.FieldByName(u"NAMES"_s), nullptr);
    list.AddField(u"ČÁST"_s, QString(), TOperator::opEqual, false);
    EXPECT_EQ(list.FieldByName(u"čÁST"_s), nullptr); // only A to Z fold
}

TEST_F(FilterList, DeleteFieldHandsTheFieldBackAndKeepsTheOrder)
{
    const TFiltrField* middle = list.Fields[1].get();
    const auto taken = list.DeleteField(middle);
    EXPECT_EQ(taken.get(), middle);
    EXPECT_EQ(names(list), u"ID_VER,id_ver"_s);
    EXPECT_EQ(list.DeleteField(nullptr), nullptr);
    // The removed field is still alive in taken, so its address is valid but no longer in the
    // list: nothing comes back and two fields stay.
    EXPECT_EQ(list.DeleteField(middle), nullptr);
    EXPECT_EQ(list.Fields.size(), 2u);
}

TEST(SortList, AddFieldKeepsTheOrderOfAdding)
{
    TSortList list;
    list.AddField(u"NAME"_s, TSorting::srtDescending);
    auto second = std::make_unique<TSortField>();
    second->Field = u"ID"_s;
    list.AddField(std::move(second));
    // An empty pointer is not stored, so the size stays at two.
    list.AddField(std::unique_ptr<TSortField>());
    ASSERT_EQ(list.Fields.size(), 2u);
    EXPECT_EQ(list.Fields[0]->Sorting, TSorting::srtDescending);
    EXPECT_EQ(list.Fields[1]->Field, u"ID"_s);
    EXPECT_EQ(list.Fields[1]->Sorting, TSorting::srtAscending);
}

} // namespace
