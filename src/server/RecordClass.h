#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// The record object form: every record class declares its fields once (name and member) and
// one codec writes and reads all of them. Classes are found by their qualified type name.
namespace wire {

using Json = nlohmann::ordered_json;

class ClassInfo;
class Writer;
class Reader;

// Root of every record class that travels as an object.
class Record {
public:
    virtual ~Record() = default;
    virtual const ClassInfo& classInfo() const = 0;
};

// One declared field: its wire name and how its value is written and read.
class FieldBase {
public:
    explicit FieldBase(std::string name)
        : m_name(std::move(name))
    {
    }
    virtual ~FieldBase() = default;
    FieldBase(const FieldBase&) = delete;
    FieldBase& operator=(const FieldBase&) = delete;

    const std::string& name() const { return m_name; }
    virtual Json write(const Record& record, Writer& writer) const = 0;
    virtual void read(Record& record, const Json& value, Reader& reader) const = 0;

private:
    std::string m_name;
};

using FieldList = std::vector<std::unique_ptr<FieldBase>>;
using Creator = std::unique_ptr<Record> (*)();

class ClassInfo {
public:
    // At most this many fields a class; the reader tracks them in a bit set.
    static constexpr size_t maxFields = 128;

    ClassInfo(std::string typeName, Creator create, FieldList fields);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const std::string& typeName() const { return m_typeName; }
    const FieldList& fields() const { return m_fields; }
    std::unique_ptr<Record> create() const { return m_create(); }
    // Index of the field of that name, -1 when none; tries `hint` first, as members come in order.
    int fieldIndex(std::string_view name, size_t hint) const;

private:
    std::string m_typeName;
    Creator m_create;
    FieldList m_fields;
};

// Classes by qualified type name ("u_Filtr.TFiltrList"); owns the class descriptions.
class ClassRegistry {
public:
    static ClassRegistry& instance();
    // Registers a class; a second class under a taken name is a programming error (std::logic_error).
    const ClassInfo& add(std::unique_ptr<ClassInfo> info);
    const ClassInfo* find(std::string_view typeName) const;
    std::vector<std::string> typeNames() const;

private:
    ClassRegistry() = default;
    const ClassInfo* findLocked(std::string_view typeName) const;
    mutable std::mutex m_mutex; // the server declares classes from its worker threads
    std::vector<std::unique_ptr<ClassInfo>> m_classes;
};

template <class T> std::unique_ptr<Record> createRecord()
{
    return std::make_unique<T>();
}

// The declaration of a record class: wire::declare<TUserInfo>("u_globalRecord.TUserInfo",
//     wire::field("IDAuth", &TUserInfo::IDAuth), wire::field("FullName", &TUserInfo::FullName));
template <class T, class... Fields> const ClassInfo& declare(std::string typeName, Fields... fields)
{
    FieldList list;
    list.reserve(sizeof...(Fields));
    (list.push_back(std::move(fields)), ...);
    return ClassRegistry::instance().add(
        std::make_unique<ClassInfo>(std::move(typeName), &createRecord<T>, std::move(list)));
}

} // namespace wire
