#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace appserver {

enum class FilterOp { Equal, Less, LessOrEqual, Greater, GreaterOrEqual, In, Like };

struct FilterCondition {
    QString field;
    FilterOp op = FilterOp::Equal;
    QString value;
    bool isNot = false;
};

struct SortKey {
    QString field;
    bool descending = false;
};

// A store's filter and order as the client last set them.
struct ListState {
    std::vector<FilterCondition> filter;
    std::vector<SortKey> sort;
};

// The record JSON forms of the filter and sort lists; null means an empty list.
// A malformed list throws ServerError.
std::vector<FilterCondition> filterFromJson(const nlohmann::json& json);
std::vector<SortKey> sortFromJson(const nlohmann::json& json);
nlohmann::ordered_json filterToJson(const std::vector<FilterCondition>& filter);

} // namespace appserver
