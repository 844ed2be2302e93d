/*
 * Dumps a JSON value on a single line; invalid UTF-8 gets replacement characters, where the
 * default handler would throw.
 */
#include "platform/JsonText.h"

using namespace Qt::StringLiterals;

namespace wire {

QString loggedJson(const nlohmann::ordered_json& v)
{
    constexpr qsizetype Most = 200;
    const QString text
        = QString::fromStdString(v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return text.size() <= Most ? text : text.left(Most) + u"…"_s;
}

} // namespace wire
