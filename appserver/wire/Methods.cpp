/*
 * Carries a call from its name to its answer's text. MethodTable finds the handler by module and
 * method; the handler checks rights through CallContext, reads its input through Params, which
 * checks presence, type and range against the signature, and returns an Answer. body() or
 * bodyBlocks() then wraps the value in the result envelope. Both use up the text they send, so an
 * answer is written once. Wrong input from the client throws badRequest, while a handler that
 * contradicts its own signature gets a logic_error.
 */
#include "appserver/wire/Methods.h"

#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Storage.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace appserver {

Answer wholeList(CallContext& ctx, const QString& module, std::vector<FilterCondition> filter)
{
    // The name must be one the catalogue holds: the pointer found is dereferenced at once.
    const Module& m = *Catalogue::instance().find(module);
    ctx.requireAny(m.rightsRead);
    ListState state;
    state.filter = std::move(filter);
    const ListQuery q(m, state, ctx.user);
    return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) { return q.all(db); }));
}

TextBlocks Answer::bodyBlocks()
{
    if (!streamed())
        return [whole = std::make_shared<std::string>(body()), sent = false](std::string& out) mutable {
            if (sent)
                return false;
            out += *whole;
            // The swap frees the text as soon as it is copied out; clear() could keep its memory
            // while the closure lives.
            std::string().swap(*whole);
            sent = true;
            return true;
        };
    // The envelope, then the value's blocks, then the envelope's end.
    enum class Step { Open, Value, Close, Done };
    // Each call appends one piece and returns true, until Done returns false. When the value has
    // no more, the same call falls through and appends the closing, so the envelope is closed even
    // for a value without blocks.
    return [value = std::move(blocks), step = Step::Open](std::string& out) mutable {
        switch (step) {
        case Step::Open:
            out += "{\"result\":[";
            step = Step::Value;
            return true;
        case Step::Value:
            if (value(out))
                return true;
            value = nullptr; // what it held goes now, not when the answer is gone
            step = Step::Close;
            [[fallthrough]];
        case Step::Close:
            out += "]}";
            step = Step::Done;
            return true;
        case Step::Done:
            break;
        }
        return false;
    };
}

// The two forms differ in brackets: result is an array already, so [5] gives {"result":[5]}, while
// written holds the bare member and gets its brackets here. Blocks that yield no text leave
// written empty, and the empty result array is sent.
std::string Answer::body()
{
    if (blocks) {
        while (blocks(written)) { }
        blocks = nullptr;
    }
    if (written.empty())
        return "{\"result\":" + result.dump() + '}';
    // In place: a table's text keeps room for the envelope, so a large answer is not copied.
    std::string out = std::move(written);
    out.insert(0, "{\"result\":[");
    out += "]}";
    return out;
}

void CallContext::require(const QString& right) const
{
    // An empty code cannot be looked up as a right, so the admin role itself is sought in the
    // user's list.
    if (right.isEmpty() ? !user.rights.contains(u"Role_Admin"_s) : !user.hasRight(right))
        throw noRight(right.isEmpty() ? u"Role_Admin"_s : right);
}

void CallContext::requireAny(const QStringList& rights) const
{
    for (const QString& right : rights) {
        if (user.hasRight(right))
            return;
    }
    if (!rights.isEmpty())
        throw noRight(rights.join(u", "_s));
}

// The position in the signature is also the position in the client's array, so the declared order
// must match the order sent.
size_t Params::index(const char* name, ParamType type) const
{
    for (size_t i = 0; i < m_signature.size(); ++i) {
        if (std::strcmp(m_signature[i].name, name) == 0) {
            if (m_signature[i].type != type)
                throw std::logic_error(std::string("parameter read as another type: ") + name);
            return i;
        }
    }
    throw std::logic_error(std::string("parameter not declared: ") + name);
}

const nlohmann::json& Params::at(const char* name, ParamType type) const
{
    const size_t i = index(name, type);
    if (i >= m_array.size())
        throw badRequest(u"chybí parametr %1."_s.arg(QLatin1String(name)));
    return m_array[i];
}

qint64 Params::int64(const char* name) const
{
    const auto& v = at(name, ParamType::Int64);
    if (!v.is_number_integer())
        throw badRequest(u"parametr %1 není celé číslo."_s.arg(QLatin1String(name)));
    // The parser keeps non-negative integers as unsigned, and 9223372036854775808 would turn
    // negative in the conversion below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        throw badRequest(u"parametr %1 je mimo rozsah."_s.arg(QLatin1String(name)));
    return v.get<std::int64_t>();
}

// 18446744073709551615 converted directly would be -1 and pass the range check; it is replaced by
// 2147483648, one past the largest int, and so refused.
int Params::int32(const char* name) const
{
    const auto& v = at(name, ParamType::Int32);
    if (!v.is_number_integer())
        throw badRequest(u"parametr %1 není celé číslo."_s.arg(QLatin1String(name)));
    // A large unsigned number would read as a small signed one.
    const qint64 n = v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT32_MAX)
        ? qint64(INT32_MAX) + 1
        : v.get<std::int64_t>();
    if (n < INT32_MIN || n > INT32_MAX)
        throw badRequest(u"parametr %1 je mimo rozsah."_s.arg(QLatin1String(name)));
    return int(n);
}

QString Params::text(const char* name) const
{
    // index() instead of at(), which would throw for a parameter left out; the declared type is
    // still checked.
    const size_t i = index(name, ParamType::Text);
    if (i >= m_array.size() || m_array[i].is_null())
        return {};
    const auto& v = m_array[i];
    if (!v.is_string())
        throw badRequest(u"parametr %1 není text."_s.arg(QLatin1String(name)));
    const std::string& text = v.get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos)
        throw badRequest(u"parametr %1 obsahuje znak NUL."_s.arg(QLatin1String(name)));
    return QString::fromStdString(text);
}

bool Params::boolean(const char* name) const
{
    const size_t i = index(name, ParamType::Boolean);
    // Only a parameter left off the end of the array reads false; a null sent in its place is
    // refused below.
    if (i >= m_array.size() && m_signature[i].optional)
        return false;
    const auto& v = at(name, ParamType::Boolean);
    if (!v.is_boolean())
        throw badRequest(u"parametr %1 není logická hodnota."_s.arg(QLatin1String(name)));
    return v.get<bool>();
}

const nlohmann::json& Params::value(const char* name) const
{
    return at(name, ParamType::Json);
}

const QByteArray& Params::bytes(const char* name) const
{
    // Called for its checks alone: the parameter must be declared as Bytes and the array must
    // reach its position, though the content comes from m_bytes.
    at(name, ParamType::Bytes);
    if (!m_bytes)
        throw badRequest(u"parametr %1 není pole bajtů."_s.arg(QLatin1String(name)));
    return *m_bytes;
}

std::optional<size_t> bytesParameter(const Signature& signature)
{
    for (size_t i = 0; i < signature.size(); ++i) {
        if (signature[i].type == ParamType::Bytes)
            return i;
    }
    return std::nullopt;
}

void MethodTable::add(
    const QString& module, const QString& method, Signature signature, Handler handler, Precheck precheck)
{
    // Both add() and find() lower the joined name, so "Item.Save" and "item.save" are one entry.
    // Assignment replaces signature, handler and precheck together: an override given without a
    // precheck has none.
    m_methods[(module + QLatin1Char('.') + method).toLower()]
        = { std::move(signature), std::move(handler), std::move(precheck) };
}

const Method* MethodTable::find(const QString& module, const QString& method) const
{
    const auto it = m_methods.find((module + QLatin1Char('.') + method).toLower());
    return it == m_methods.end() ? nullptr : &it->second;
}

void addUniformMethods(MethodTable& table);

void addAllMethods(MethodTable& table)
{
    // The uniform set must go first, or it would replace the areas' own methods of the same name.
    addUniformMethods(table);
    for (const Area& area : areas()) {
        if (area.methods)
            area.methods(table);
    }
}

} // namespace appserver
