/*
 * Holds the descriptions of record classes and answers lookups by name. A ClassInfo is built whole
 * and handed to the registry, which owns it from then on. Searches are linear, and one mutex
 * guards the class list; nothing here removes an entry, so a returned description stays valid
 * after the lock is released.
 */
#include "server/RecordClass.h"

#include <stdexcept>

namespace wire {

ClassInfo::ClassInfo(std::string typeName, Creator create, FieldList fields)
    : m_typeName(std::move(typeName))
    , m_create(create)
    , m_fields(std::move(fields))
{
    if (m_fields.size() > maxFields)
        throw std::logic_error("too many fields in " + m_typeName);
}

int ClassInfo::fieldIndex(std::string_view name, size_t hint) const
{
    // A hint past the end, or one that points at another name, costs nothing but the full scan
    // below.
    if (hint < m_fields.size() && m_fields[hint]->name() == name)
        return int(hint);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->name() == name)
            return int(i);
    }
    return -1;
}

ClassRegistry& ClassRegistry::instance()
{
    static ClassRegistry registry;
    return registry;
}

const ClassInfo& ClassRegistry::add(std::unique_ptr<ClassInfo> info)
{
    const std::lock_guard lock(m_mutex);
    // Uses findLocked because find would lock m_mutex again, and this thread already holds it.
    if (findLocked(info->typeName()))
        throw std::logic_error("record class declared twice: " + info->typeName());
    m_classes.push_back(std::move(info));
    return *m_classes.back();
}

const ClassInfo* ClassRegistry::find(std::string_view typeName) const
{
    const std::lock_guard lock(m_mutex);
    return findLocked(typeName);
}

const ClassInfo* ClassRegistry::findLocked(std::string_view typeName) const
{
    for (const auto& info : m_classes) {
        if (info->typeName() == typeName)
            return info.get();
    }
    return nullptr;
}

std::vector<std::string> ClassRegistry::typeNames() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& info : m_classes)
        names.push_back(info->typeName());
    return names;
}

} // namespace wire
