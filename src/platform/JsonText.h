#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

// No JSON text holds a raw NUL byte, in a string or out of one. The library's reader, though,
// takes one for the end of its input, as a C string ends, and leaves what follows unread: without
// this check `{"result":[1]}` NUL `{"result":[2]}` would read as 1. Every text from outside is
// read through these, to its last byte.
inline bool hasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

template <class Json, class Sax> bool saxParseWhole(std::string_view text, Sax* sax)
{
    if (hasNul(text))
        return false;
    return Json::sax_parse(text, sax, nlohmann::json::input_format_t::json, true, false);
}

// Builds a value's tree from the reader's events as the library's own reader does (a member named
// twice keeps its last value, in its first place). A reader of its own (a depth bound, a check of
// the members) hides the events it looks at and passes them on.
template <class Json> class JsonTreeBuilder {
public:
    using string_t = typename Json::string_t;

    explicit JsonTreeBuilder(Json& root)
        : m_root(root)
    {
    }
    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(typename Json::number_integer_t v) { return put(v); }
    bool number_unsigned(typename Json::number_unsigned_t v) { return put(v); }
    bool number_float(typename Json::number_float_t v, const string_t&) { return put(v); }
    bool string(string_t& v) { return put(std::move(v)); }
    bool binary(typename Json::binary_t& v) { return put(std::move(v)); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& name)
    {
        m_member = &m_open.back()->operator[](std::move(name));
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const typename Json::exception&)
    {
        m_failed = true;
        return false;
    }
    // The text was no JSON, or a reader of its own stopped it.
    bool failed() const { return m_failed; }

protected:
    // The object being read, for a reader of its own that places a member itself (memberAt).
    Json& openObject() { return *m_open.back(); }
    void memberAt(Json& value) { m_member = &value; }

private:
    // The value, made where the reader is: the root, the next item of an array, or the member named
    // last.
    template <class Value> bool put(Value&& v)
    {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(v));
            m_last = &m_root;
        } else if (Json& in = *m_open.back(); in.is_array()) {
            auto& items = in.template get_ref<typename Json::array_t&>();
            m_last = &items.emplace_back(std::forward<Value>(v));
        } else {
            *m_member = Json(std::forward<Value>(v));
            m_last = m_member;
        }
        return true;
    }
    bool open(typename Json::value_t type)
    {
        put(type);
        m_open.push_back(m_last);
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Json& m_root;
    std::vector<Json*> m_open; // the arrays and objects being read, innermost last
    Json* m_member = nullptr;
    Json* m_last = nullptr;
    bool m_failed = false;
};

// The value of the whole text; discarded where the text is no JSON.
template <class Json> Json parseWhole(std::string_view text)
{
    return hasNul(text) ? Json(Json::value_t::discarded) : Json::parse(text, nullptr, false);
}

// A value as it came, for the log: cut where a hostile one would flood it.
QString loggedJson(const nlohmann::ordered_json& v);

} // namespace wire
