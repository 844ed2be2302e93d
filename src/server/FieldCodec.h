/*
 * Picks a codec for each member type at compile time and ties it to a pointer to member, so that a
 * record's fields can be written and read through FieldBase. Nested records go back to
 * Writer::writeObject and Reader::readObject, which walk the fields of the nested class in turn.
 * The same Writer or Reader is handed down all the way, because it holds the id counter or the
 * objects already seen. A ConversionError gains the index of the failing element as it passes
 * outwards.
 */
#pragma once

#include "server/ValueCodec.h"

#include <memory>
#include <vector>

// How nested objects, lists and arrays travel, and the declaration of a field. A record class
// only names its fields with wire::field(); the member's C++ type picks the form.
namespace wire {

// A nested object of a declared class, or null.
template <class T>
requires std::is_base_of_v<Record, T>
struct ValueCodec<std::unique_ptr<T>> {
    static Json write(const std::unique_ptr<T>& value, Writer& writer)
    {
        return value ? writer.writeObject(*value) : Json(nullptr);
    }
    static void read(const Json& value, std::unique_ptr<T>& out, Reader& reader)
    {
        if (value.is_null()) {
            out.reset();
            return;
        }
        // The downcast holds because readObject was given T's own description and refuses an
        // object or reference of another class. If it throws, the old value of out is kept.
        out.reset(static_cast<T*>(reader.readObject(value, &T::describe()).release()));
    }
};

// A list of owned objects: an array of nested objects in list order.
template <class T>
requires std::is_base_of_v<Record, T>
struct ValueCodec<std::vector<std::unique_ptr<T>>> {
    static Json write(const std::vector<std::unique_ptr<T>>& value, Writer& writer)
    {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(value.size());
        for (const auto& item : value)
            array.push_back(item ? writer.writeObject(*item) : Json(nullptr));
        return array;
    }
    static void read(const Json& value, std::vector<std::unique_ptr<T>>& out, Reader& reader)
    {
        if (!value.is_array())
            throw wrongType("an array of objects", value);
        out.clear();
        // Reserved in full because emplace_back receives a released raw pointer, which a failing
        // reallocation would leak.
        out.reserve(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
            try {
                out.emplace_back(static_cast<T*>(reader.readObject(value[i], &T::describe()).release()));
            } catch (ConversionError& e) {
                e.within("[" + std::to_string(i) + "]");
                throw;
            }
        }
    }
};

// The element loop shared by the fixed and the growing arrays below. readInto assigns into
// existing elements, so the caller must first make sure that out has as many as value.
template <class V> struct ArrayCodec {
    template <class Container> static Json write(const Container& value, Writer& writer)
    {
        Json array = Json::array();
        for (const auto& item : value)
            array.push_back(ValueCodec<V>::write(item, writer));
        return array;
    }
    template <class Container> static void readInto(const Json& value, Container& out, Reader& reader)
    {
        for (size_t i = 0; i < value.size(); ++i) {
            try {
                ValueCodec<V>::read(value[i], out[i], reader);
            } catch (ConversionError& e) {
                e.within("[" + std::to_string(i) + "]");
                throw;
            }
        }
    }
};

template <class V, size_t N> struct ValueCodec<std::array<V, N>> {
    static Json write(const std::array<V, N>& value, Writer& writer)
    {
        return ArrayCodec<V>::write(value, writer);
    }
    static void read(const Json& value, std::array<V, N>& out, Reader& reader)
    {
        // The length must be exactly N, and it is checked before an element is changed.
        if (!value.is_array() || value.size() != N)
            throw ConversionError("expected an array of " + std::to_string(N) + " values");
        ArrayCodec<V>::readInto(value, out, reader);
    }
};

template <class V> struct ValueCodec<std::vector<V>> {
    static Json write(const std::vector<V>& value, Writer& writer)
    {
        return ArrayCodec<V>::write(value, writer);
    }
    static void read(const Json& value, std::vector<V>& out, Reader& reader)
    {
        if (!value.is_array())
            throw wrongType("an array", value);
        // Drops the old content and makes the elements that readInto fills. This copies a V, which
        // a unique_ptr does not allow; lists of owned records match the more specialised codec
        // above.
        out.assign(value.size(), V {});
        ArrayCodec<V>::readInto(value, out, reader);
    }
};

// A record-type value (a plain struct): an array of its members' values in declaration order.
// Specialise: template <> struct ValueCodec<S> : RecordValueCodec<S, &S::a, &S::b> {};
template <class S, auto... Members> struct RecordValueCodec {
    static Json write(const S& value, Writer& writer)
    {
        // The comma fold runs from left to right, so positions follow the order of Members: for
        // &S::a, &S::b the array is [a, b]. Reordering the list changes the wire form.
        Json array = Json::array();
        (array.push_back(
             ValueCodec<std::remove_cvref_t<decltype(value.*Members)>>::write(value.*Members, writer)),
            ...);
        return array;
    }
    static void read(const Json& value, S& out, Reader& reader)
    {
        constexpr size_t count = sizeof...(Members);
        if (!value.is_array() || value.size() != count)
            throw ConversionError("expected an array of " + std::to_string(count) + " values");
        // The index moves on only after readOne returns, so the same number picks the element and
        // names it in an error.
        size_t i = 0;
        ((readOne<Members>(value[i], out, reader, i), ++i), ...);
    }

private:
    template <auto Member> static void readOne(const Json& value, S& out, Reader& reader, size_t index)
    {
        try {
            ValueCodec<std::remove_cvref_t<decltype(out.*Member)>>::read(value, out.*Member, reader);
        } catch (ConversionError& e) {
            e.within("[" + std::to_string(index) + "]");
            throw;
        }
    }
};

template <class T, class M> class MemberField final : public FieldBase {
public:
    MemberField(std::string name, M T::*member)
        : FieldBase(std::move(name))
        , m_member(member)
    {
    }
    Json write(const Record& record, Writer& writer) const override
    {
        // The cast is not checked at run time, so a field may only be given records of class T or
        // derived from it.
        return ValueCodec<M>::write(static_cast<const T&>(record).*m_member, writer);
    }
    void read(Record& record, const Json& value, Reader& reader) const override
    {
        ValueCodec<M>::read(value, static_cast<T&>(record).*m_member, reader);
    }

private:
    M T::*m_member;
};

// One declared field; its name on the wire is the member's declared name.
template <class T, class M> std::unique_ptr<FieldBase> field(std::string name, M T::*member)
{
    // T and M are deduced from the member pointer, which fixes the codec at the place of
    // declaration.
    return std::make_unique<MemberField<T, M>>(std::move(name), member);
}

} // namespace wire
