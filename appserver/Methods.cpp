/*
 * Builds answer bodies, checks the caller's rights, reads call parameters by type and looks
 * handlers up by name. Parameter readers throw a bad request naming the parameter, so handlers
 * need no checks of their own for type or presence.
 */
#include "appserver/Methods.h"

using namespace Qt::StringLiterals;

namespace appserver {

std::string Answer::body() const
{
    // Text in "written" takes precedence over "result" and is inserted unparsed, so it must be one
    // complete JSON value.
    if (written.empty())
        return "{\"result\":" + result.dump() + '}';
    std::string out;
    // 13 is the length of the wrapper: 11 characters before the value and 2 after it.
    out.reserve(written.size() + 13);
    out += "{\"result\":[";
    out += written;
    out += "]}";
    return out;
}

void CallContext::require(const QString& right) const
{
    // With an empty code, Role_Admin itself must be among the rights.
    if (right.isEmpty() ? !user.rights.contains(u"Role_Admin"_s) : !user.hasRight(right))
        throw noRight(right.isEmpty() ? u"Role_Admin"_s : right);
}

const nlohmann::json& Params::at(size_t i, const char* name) const
{
    if (i >= m_array.size())
        throw badRequest(u"chybí parametr %1."_s.arg(QLatin1String(name)));
    return m_array[i];
}

qint64 Params::int64(size_t i, const char* name) const
{
    const auto& v = at(i, name);
    // 5 passes; 5.0 and "5" are refused.
    if (!v.is_number_integer())
        throw badRequest(u"parametr %1 není celé číslo."_s.arg(QLatin1String(name)));
    return v.get<std::int64_t>();
}

int Params::int32(size_t i, const char* name) const
{
    const qint64 v = int64(i, name);
    // Read at full width first, so 2147483648 is refused instead of wrapping to a negative number.
    if (v < INT32_MIN || v > INT32_MAX)
        throw badRequest(u"parametr %1 je mimo rozsah."_s.arg(QLatin1String(name)));
    return int(v);
}

QString Params::text(size_t i, const char* name) const
{
    // Unlike the other readers, this one accepts a missing parameter, so optional texts at the end
    // may be left out.
    if (i >= m_array.size() || m_array[i].is_null())
        return {};
    const auto& v = m_array[i];
    if (!v.is_string())
        throw badRequest(u"parametr %1 není text."_s.arg(QLatin1String(name)));
    return QString::fromStdString(v.get<std::string>());
}

bool Params::boolean(size_t i, const char* name) const
{
    const auto& v = at(i, name);
    if (!v.is_boolean())
        throw badRequest(u"parametr %1 není logická hodnota."_s.arg(QLatin1String(name)));
    return v.get<bool>();
}

const nlohmann::json& Params::value(size_t i, const char* name) const
{
    return at(i, name);
}

void MethodTable::add(const QString& module, const QString& method, Handler handler)
{
    // Adding the same name again, in any letter case, replaces the earlier handler.
    m_handlers[(module + QLatin1Char('.') + method).toLower()] = std::move(handler);
}

const Handler* MethodTable::find(const QString& module, const QString& method) const
{
    const auto it = m_handlers.find((module + QLatin1Char('.') + method).toLower());
    // The pointer leads into the map and stays valid while other methods are added.
    return it == m_handlers.end() ? nullptr : &it->second;
}

} // namespace appserver
