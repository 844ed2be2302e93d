#pragma once

#include "server/JsonCodec.h"

#include <QString>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

enum class TSorting { srtAscending, srtDescending };

// One column of a list's sort order.
class TSortField : public wire::RecordOf<TSortField> {
public:
    QString Field;
    TSorting Sorting = TSorting::srtAscending;

    static const wire::ClassInfo& describe();
};

// The sort order a list window sends with setOrder, primary column first; owns its fields.
class TSortList : public wire::RecordOf<TSortList> {
public:
    std::vector<std::unique_ptr<TSortField>> Fields;

    void AddField(std::unique_ptr<TSortField> field);
    void AddField(const QString& fieldName, TSorting sortingType);

    // JSON null and a missing value read as a new empty list.
    static std::unique_ptr<TSortList> FromJSON(const wire::Json& value);

    static const wire::ClassInfo& describe();
};

namespace wire {
template <class E> struct EnumNames;

template <> struct EnumNames<TSorting> {
    static constexpr std::string_view type = "TSorting";
    static constexpr std::array<std::string_view, 2> names { "srtAscending", "srtDescending" };
};
} // namespace wire
