#pragma once

#include "server/JsonCodec.h"

#include <QString>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

enum class TOperator { opEqual, opLess, opLessOrEqual, opGrather, opGratherOrEqual, opIn, opLike };

// One condition of a list's filter, as the server reads it.
class TFiltrField : public wire::RecordOf<TFiltrField> {
public:
    QString Field;
    TOperator ConditionOperator = TOperator::opEqual;
    QString StringValue;
    qint32 IntegerValue = 0;
    QString Value; // what the server compares with; always set
    bool IsNot = false;

    // A condition as the registers build it: only `Value` is set, `StringValue` and `IntegerValue`
    // stay empty and 0, `IsNot` false.
    static std::unique_ptr<TFiltrField> Condition(const QString& field, TOperator op, const QString& value);

    static const wire::ClassInfo& describe();
};

// The filter a list window sends with setFiltr; owns its conditions.
class TFiltrList : public wire::RecordOf<TFiltrList> {
public:
    std::vector<std::unique_ptr<TFiltrField>> Fields;

    void AddField(std::unique_ptr<TFiltrField> field);
    void AddField(const QString& fieldName, const QString& value, TOperator condition, bool isNot);
    void AddField(const QString& fieldName, qint32 value, TOperator condition, bool isNot);
    // Takes the field out of the list and hands it back; the others keep their order.
    std::unique_ptr<TFiltrField> DeleteField(const TFiltrField* field);
    // The last field of that name, comparing letters A to Z without case; nullptr when none.
    TFiltrField* FieldByName(const QString& fieldName) const;

    // JSON null and a missing value read as a new empty list.
    static std::unique_ptr<TFiltrList> FromJSON(const wire::Json& value);

    static const wire::ClassInfo& describe();
};

namespace wire {
template <class E> struct EnumNames;

template <> struct EnumNames<TOperator> {
    static constexpr std::string_view type = "TOperator";
    static constexpr std::array<std::string_view, 7> names { "opEqual", "opLess", "opLessOrEqual",
        "opGrather", "opGratherOrEqual", "opIn", "opLike" };
};
} // namespace wire
