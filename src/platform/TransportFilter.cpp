/*
 * Keeps filter factories in one process-wide list and builds a new filter from the matching
 * factory on each create(). The list has no lock, so callers must not change it while another
 * thread uses it.
 */
#include "platform/TransportFilter.h"

#include <algorithm>

namespace platform {

TransportFilterRegistry& TransportFilterRegistry::instance()
{
    static TransportFilterRegistry registry;
    return registry;
}

void TransportFilterRegistry::registerFilter(const QString& id, TransportFilterFactory factory)
{
    // Dropping the old entry first keeps ids unique, so a repeated registration replaces the
    // factory.
    unregisterFilter(id);
    m_entries.push_back({ id, std::move(factory) });
}

void TransportFilterRegistry::unregisterFilter(const QString& id)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.id == id; });
}

bool TransportFilterRegistry::contains(const QString& id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
}

std::unique_ptr<TransportFilter> TransportFilterRegistry::create(const QString& id) const
{
    for (const Entry& e : m_entries) {
        if (e.id == id)
            return e.factory();
    }
    return nullptr;
}

} // namespace platform
