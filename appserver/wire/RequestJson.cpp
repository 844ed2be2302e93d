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

// Builds the tree as the library's own reader does. Its reader with a callback (the way to see each
// member's name) looked through the whole parent for a value to drop each time an object closed:
// an array of 40,000 empty objects took two seconds.
class StrictTreeBuilder {
public:
    explicit StrictTreeBuilder(RequestTree& root)
        : m_root(root)
    {
    }
    bool null() { return put(RequestTree()); }
    bool boolean(bool v) { return put(RequestTree(v)); }
    bool number_integer(RequestTree::number_integer_t v) { return put(RequestTree(v)); }
    bool number_unsigned(RequestTree::number_unsigned_t v) { return put(RequestTree(v)); }
    bool number_float(RequestTree::number_float_t v, const RequestTree::string_t&)
    {
        return put(RequestTree(v));
    }
    bool string(RequestTree::string_t& v) { return put(RequestTree(std::move(v))); }
    bool binary(RequestTree::binary_t& v) { return put(RequestTree(std::move(v))); }
    bool start_object(std::size_t)
    {
        put(RequestTree::object());
        m_open.push_back(m_last);
        return true;
    }
    bool key(RequestTree::string_t& name)
    {
        auto& members = m_open.back()->get_ref<RequestTree::object_t&>();
        const auto [at, added] = members.try_emplace(std::move(name)); // not moved from when present
        if (!added)
            throw badRequest(u"člen %1 je v objektu dvakrát."_s.arg(QString::fromStdString(name).left(100)));
        m_member = &at->second;
        return true;
    }
    bool end_object()
    {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        put(RequestTree::array());
        m_open.push_back(m_last);
        return true;
    }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const RequestTree::exception&)
    {
        m_failed = true;
        return false;
    }
    bool failed() const { return m_failed; }

private:
    // The value goes where the reader is: the root, the next item of an array, or the member named last.
    bool put(RequestTree&& v)
    {
        if (m_open.empty()) {
            m_root = std::move(v);
            m_last = &m_root;
        } else if (RequestTree& in = *m_open.back(); in.is_array()) {
            auto& items = in.get_ref<RequestTree::array_t&>();
            items.push_back(std::move(v));
            m_last = &items.back();
        } else {
            *m_member = std::move(v);
            m_last = m_member;
        }
        return true;
    }

    RequestTree& m_root;
    std::vector<RequestTree*> m_open; // the arrays and objects being read, innermost last
    RequestTree* m_member = nullptr;
    RequestTree* m_last = nullptr;
    bool m_failed = false;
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
