/*
 * Builds the list of import kinds once, from the writable catalogue modules that share the name
 * prefix, and returns the same list on every later call.
 */
#include "appserver/modules/EconomyKinds.h"

using namespace Qt::StringLiterals;

namespace appserver {

const std::vector<EconomyKind>& economyKinds()
{
    static const std::vector<EconomyKind> list = [] {
        const QString prefix = u"TdsnProjectEco"_s;
        std::vector<EconomyKind> kinds;
        for (const auto& m : Catalogue::instance().modules()) {
            if (!m->name.startsWith(prefix) || !m->writable)
                continue;
            const QString infix = m->name.mid(prefix.size());
            // A module without HASH_MD5 is marked by ID_DOC.
            kinds.push_back({ infix, infix.toUpper(), m.get(),
                m->hasColumn(u"HASH_MD5"_s) ? u"HASH_MD5"_s : u"ID_DOC"_s });
        }
        return kinds;
    }();
    return list;
}

} // namespace appserver
