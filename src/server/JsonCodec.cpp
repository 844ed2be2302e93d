/*
 * Turns records into JSON objects and rebuilds them, and parses JSON text into a tree of limited
 * depth. toJson and fromJson each use a fresh Writer or Reader, so ids and the table of seen
 * objects last for one document. Reading is a mutual recursion: readObject or readReference calls
 * readFields, whose field codecs call readObject again for nested records. The table points into
 * the Json being read, which must stay alive and unchanged until reading ends.
 */
#include "server/JsonCodec.h"

#include "platform/JsonDepth.h"
#include "platform/JsonText.h"

#include <algorithm>
#include <bitset>

namespace wire {

using platform::ConversionError;

namespace {

// Appends without the key search of ordered_map::operator[]; the writer knows keys are unique.
void append(Json& object, std::string key, Json value)
{
    // ordered_map derives from its Container, a vector of pairs, so the cast reaches the vector's
    // own emplace_back, which does not look for an equal key.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

// Returns a pointer into the object, or null if the name is absent. The value must already be
// known to be an object, because get_ref throws the library's own exception otherwise.
const Json* member(const Json& object, std::string_view name)
{
    const auto& members = object.get_ref<const Json::object_t&>();
    for (const auto& m : members) {
        if (m.first == name)
            return &m.second;
    }
    return nullptr;
}

std::int64_t readId(const Json& value, std::string_view what)
{
    if (value.is_number_integer()) {
        // The library keeps large positive integers as unsigned, and 9223372036854775808 would
        // turn negative in the conversion below. A number such as 1.0 is a float and is refused.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw ConversionError(std::string(what) + " is out of range");
        return value.get<std::int64_t>();
    }
    throw ConversionError(std::string(what) + " is not an integer");
}

std::string typeOf(const Json& object)
{
    const Json* type = member(object, "type");
    if (!type)
        throw ConversionError("the object has no \"type\"");
    if (!type->is_string())
        throw ConversionError("\"type\" is not a string");
    return type->get<std::string>();
}

void checkExpected(const std::string& type, const ClassInfo* expected)
{
    // A null expected accepts any type.
    if (expected && type != expected->typeName())
        throw ConversionError("type \"" + type + "\" where \"" + expected->typeName() + "\" was expected");
}

} // namespace

Json Writer::writeObject(const Record& record)
{
    const ClassInfo& info = record.classInfo();
    Json object = Json::object();
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.reserve(3);
    append(object, "type", info.typeName());
    // The id is taken before the fields are written, so a record gets a lower number than those it
    // holds: a parent with two children is 1, and they are 2 and 3.
    append(object, "id", m_nextId++);
    Json fields = Json::object();
    static_cast<Json::object_t::Container&>(fields.get_ref<Json::object_t&>()).reserve(info.fields().size());
    for (const auto& field : info.fields())
        append(fields, field->name(), field->write(record, *this));
    append(object, "fields", std::move(fields));
    return object;
}

std::unique_ptr<Record> Reader::readObject(const Json& value, const ClassInfo* expected)
{
    if (!value.is_object())
        throw ConversionError("expected an object, found " + std::string(value.type_name()));
    // Tested first because a reference needs neither "id" nor "fields", and its "type" is
    // optional.
    if (member(value, "ref"))
        return readReference(value, expected);
    const std::string type = typeOf(value);
    checkExpected(type, expected);
    // The registry is asked only when the caller names no class.
    const ClassInfo* info = expected ? expected : ClassRegistry::instance().find(type);
    if (!info)
        throw ConversionError("unknown type \"" + type + "\"");
    const Json* id = member(value, "id");
    if (!id)
        throw ConversionError("the object has no \"id\"");
    const std::int64_t number = readId(*id, "\"id\"");
    const Json* fields = member(value, "fields");
    if (!fields || !fields->is_object())
        throw ConversionError("the object has no \"fields\" object");
    // A slot equal to the size means the id is new. A known id passes only for the very same
    // "fields" node: if object 1 holds object 2, a reference to 1 reads its fields again and meets
    // 2 at the same address.
    size_t slot = m_seen.size();
    for (size_t i = 0; i < m_seen.size(); ++i) {
        if (m_seen[i].id != number)
            continue;
        // Reading a referenced object again meets its nested objects a second time.
        if (m_seen[i].fields != fields || m_seen[i].reading)
            throw ConversionError("\"id\" " + std::to_string(number) + " is used twice");
        slot = i;
    }
    if (slot == m_seen.size())
        m_seen.push_back({ number, fields, info, false });
    // Indexed afresh on each side of the call, because nested objects can grow m_seen and
    // invalidate a reference into it. The flag marks the object as open, so that a reference from
    // inside it is refused.
    m_seen[slot].reading = true;
    auto record = readFields(*fields, *info);
    m_seen[slot].reading = false;
    return record;
}

std::unique_ptr<Record> Reader::readReference(const Json& value, const ClassInfo* expected)
{
    const std::int64_t number = readId(*member(value, "ref"), "\"ref\"");
    // Only objects already met are in the table, so a reference must come after its object in
    // reading order.
    auto seen = std::find_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.id == number; });
    if (seen == m_seen.end())
        throw ConversionError("\"ref\" " + std::to_string(number) + " names no object read before");
    // A record cannot own itself, and following such a reference would recurse without end.
    if (seen->reading)
        throw ConversionError("\"ref\" " + std::to_string(number) + " refers to an object that contains it");
    if (member(value, "type"))
        checkExpected(typeOf(value), seen->info);
    checkExpected(seen->info->typeName(), expected);
    // The budget is shared by the whole document: 10,000 references pass and the next one throws.
    // Without it, a chain of objects that each refer twice to the one before would double the
    // copies at every step.
    if (--m_referenceBudget < 0)
        throw ConversionError("too many references");
    // Records own what they hold, so a second meeting becomes an equal copy.
    const Json* fields = seen->fields;
    const ClassInfo* info = seen->info;
    const size_t slot = size_t(seen - m_seen.begin());
    m_seen[slot].reading = true;
    auto record = readFields(*fields, *info);
    m_seen[slot].reading = false;
    return record;
}

std::unique_ptr<Record> Reader::readFields(const Json& fields, const ClassInfo& info)
{
    auto record = info.create();
    std::bitset<ClassInfo::maxFields> done;
    size_t next = 0;
    for (const auto& [name, value] : fields.get_ref<const Json::object_t&>()) {
        // next is the place after the last field found, which is the right index when fields
        // arrive in declaration order.
        const int index = info.fieldIndex(name, next);
        if (index < 0)
            throw ConversionError("unknown field \"" + name + "\"");
        try {
            info.fields()[size_t(index)]->read(*record, value, *this);
        } catch (ConversionError& e) {
            // The path grows from the inside out: a failure in the third item of a list adds "[2]"
            // first and then the name of the field holding the list.
            e.within(name);
            throw;
        }
        done.set(size_t(index));
        next = size_t(index) + 1;
    }
    // Unknown names have thrown already, so a lower count means a field is missing; the first one
    // in declaration order is named.
    if (done.count() != info.fields().size()) {
        for (size_t i = 0; i < info.fields().size(); ++i) {
            if (!done.test(i))
                throw ConversionError("missing field \"" + info.fields()[i]->name() + "\"");
        }
    }
    return record;
}

Json toJson(const Record* record)
{
    if (!record)
        return Json(nullptr);
    Writer writer;
    return writer.writeObject(*record);
}

namespace {
std::unique_ptr<Record> readTop(const Json& value, const ClassInfo* expected)
{
    if (value.is_null())
        return nullptr;
    try {
        // Checked here as well as in readObject because null is allowed only at the top, and the
        // message says so.
        if (!value.is_object())
            throw ConversionError("expected an object or null, found " + std::string(value.type_name()));
        Reader reader;
        return reader.readObject(value, expected);
    } catch (ConversionError& e) {
        if (expected)
            e.within(expected->typeName());
        throw;
    }
}
} // namespace

std::unique_ptr<Record> fromJson(const Json& value)
{
    return readTop(value, nullptr);
}

std::unique_ptr<Record> fromJson(const Json& value, const ClassInfo& expected)
{
    return readTop(value, &expected);
}

namespace {

// The tree, stopping at an array or object nested deeper than MaxJsonDepth: the depth is counted
// as the text is read, not by a pass over the text before it.
class DepthBoundTree : public JsonTreeBuilder<Json> {
public:
    using Tree = JsonTreeBuilder<Json>;

    explicit DepthBoundTree(Json& into)
        : Tree(into)
    {
    }

    // Returning false stops the parser, and the tree is not told of the level that was refused.
    bool start_object(std::size_t size) { return deeper() && Tree::start_object(size); }
    bool end_object()
    {
        --m_depth;
        return Tree::end_object();
    }
    bool start_array(std::size_t size) { return deeper() && Tree::start_array(size); }
    bool end_array()
    {
        --m_depth;
        return Tree::end_array();
    }

    bool tooDeep = false;

private:
    bool deeper()
    {
        // Exactly MaxJsonDepth open levels are accepted. Closing lowers the count, so siblings do
        // not add up: [[],[]] reaches 2, not 3.
        tooDeep = ++m_depth > wire::MaxJsonDepth;
        return !tooDeep;
    }

    int m_depth = 0;
};

} // namespace

Json parse(std::string_view text)
{
    Json value;
    DepthBoundTree tree(value);
    const bool read = saxParseWhole<Json>(text, &tree);
    // Tested before the general failure, because a refused level also ends the read and would
    // otherwise be reported as invalid JSON.
    if (tree.tooDeep)
        throw ConversionError("the JSON nests deeper than " + std::to_string(wire::MaxJsonDepth) + " levels");
    if (!read || tree.failed())
        throw ConversionError("the text is not valid JSON");
    return value;
}

} // namespace wire
