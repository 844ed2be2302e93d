#pragma once

#include "platform/ConversionError.h"
#include "server/RecordClass.h"

#include <cstdint>
#include <string_view>

namespace wire {

// Writes records in the object form: "type", "id" (numbered depth-first from 1), "fields".
class Writer {
public:
    Json writeObject(const Record& record);

private:
    std::int64_t m_nextId = 1;
};

// Reads the object form; every failure is a platform::ConversionError naming the bad place.
class Reader {
public:
    // `expected` is the declared class; nullptr takes the class named by "type".
    std::unique_ptr<Record> readObject(const Json& value, const ClassInfo* expected);

private:
    struct Seen {
        std::int64_t id;
        const Json* fields;
        const ClassInfo* info;
        bool reading;
    };
    std::unique_ptr<Record> readReference(const Json& value, const ClassInfo* expected);
    std::unique_ptr<Record> readFields(const Json& fields, const ClassInfo& info);

    std::vector<Seen> m_seen;
    // A reference is read again as a copy; this bounds what nested references can multiply.
    int m_referenceBudget = 10'000;
};

// JSON null for no record.
Json toJson(const Record* record);
// No record for JSON null; the class named by "type" otherwise.
std::unique_ptr<Record> fromJson(const Json& value);
// As above, refusing any class but `expected`.
std::unique_ptr<Record> fromJson(const Json& value, const ClassInfo& expected);

template <class T> std::unique_ptr<T> fromJson(const Json& value)
{
    return std::unique_ptr<T>(static_cast<T*>(fromJson(value, T::describe()).release()));
}

// Parses JSON text keeping member order; malformed text is a ConversionError.
Json parse(std::string_view text);

// Base of a record class T; T provides `static const wire::ClassInfo& describe()`.
template <class T> class RecordOf : public Record {
public:
    const ClassInfo& classInfo() const final { return T::describe(); }

    static Json ToJSON(const T* record) { return toJson(record); }
    static std::unique_ptr<T> FromJSON(const Json& value) { return fromJson<T>(value); }
};

} // namespace wire
