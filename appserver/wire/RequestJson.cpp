#include "appserver/wire/RequestJson.h"

#include "appserver/store/Errors.h"
#include "platform/JsonText.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

qint64 jsonValueWeight(std::string_view text, qint64 most)
{
    qint64 values = 1;
    if (values > most)
        return values;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{' || c == ',')
            values += 1;
        else if (c == ':')
            values += MemberWeight - 1; // its comma counts the rest
        else
            continue;
        if (values > most)
            return values;
    }
    return values;
}

namespace {

using RequestTree = nlohmann::json;

// Builds the tree as the library's own reader does, but refuses a member named twice. Its reader
// with a callback (the way to see each member's name) looked through the whole parent for a value
// to drop each time an object closed: an array of 40,000 empty objects took two seconds.
class StrictTreeBuilder : public wire::JsonTreeBuilder<RequestTree> {
public:
    using JsonTreeBuilder::JsonTreeBuilder;

    bool key(RequestTree::string_t& name)
    {
        auto& members = openObject().get_ref<RequestTree::object_t&>();
        const auto [at, added] = members.try_emplace(std::move(name)); // not moved from when present
        if (!added)
            throw badRequest(u"člen %1 je v objektu dvakrát."_s.arg(QString::fromStdString(name).left(100)));
        memberAt(at->second);
        return true;
    }
};

} // namespace

RequestTree parseRequestJson(std::string_view text)
{
    RequestTree root;
    StrictTreeBuilder builder(root);
    const bool read = wire::saxParseWhole<RequestTree>(text, &builder);
    if (!read || builder.failed())
        return RequestTree(RequestTree::value_t::discarded);
    return root;
}

} // namespace appserver
