/*
 * Checks member names during nlohmann's parse with one set of names per open object, so a repeated
 * name throws at its key, before its value is read.
 */
#include "appserver/wire/DuplicateKeys.h"

#include "appserver/store/Errors.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

nlohmann::json::parser_callback_t refuseDuplicateKeys()
{
    // The member names of every object open at the moment, innermost last.
    auto open = std::make_shared<std::vector<std::set<std::string>>>();
    // Copies of the callback share this stack, and a throw leaves its sets behind: each parse
    // needs a fresh callback.
    return [open](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        switch (event) {
        case nlohmann::json::parse_event_t::object_start:
            open->emplace_back();
            break;
        case nlohmann::json::parse_event_t::object_end:
            if (!open->empty())
                open->pop_back();
            break;
        case nlohmann::json::parse_event_t::key:
            // In {"a":{"a":1},"a":2} the inner a enters its own set; the second outer a fails to
            // insert and throws.
            if (!open->empty() && !open->back().insert(parsed.get<std::string>()).second)
                throw badRequest(u"člen %1 je v objektu dvakrát."_s.arg(
                    QString::fromStdString(parsed.get<std::string>()).left(100)));
            break;
        default:
            break;
        }
        // False would make the parser discard the element.
        return true;
    };
}

} // namespace appserver
