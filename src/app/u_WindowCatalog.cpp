/*
 * Keeps a process-wide register of modal windows, with the window and its right codes in two maps
 * under one action name.
 */
#include "app/u_WindowCatalog.h"

TWindowCatalog& TWindowCatalog::instance()
{
    static TWindowCatalog catalog;
    return catalog;
}

void TWindowCatalog::setModal(const QString& action, ModalWindow window, QStringList anyOf)
{
    // Old rights go first, so registering again without codes leaves none behind. An empty
    // function removes the entry.
    m_modalRights.erase(action);
    if (!window) {
        m_modals.erase(action);
        return;
    }
    m_modals[action] = std::move(window);
    if (!anyOf.isEmpty())
        m_modalRights[action] = std::move(anyOf);
}

QStringList TWindowCatalog::modalRights(const QString& action) const
{
    const auto it = m_modalRights.find(action);
    return it == m_modalRights.end() ? QStringList() : it->second;
}

const TWindowCatalog::ModalWindow* TWindowCatalog::modal(const QString& action) const
{
    // The pointer leads into the map and dies with its entry.
    const auto it = m_modals.find(action);
    return it == m_modals.end() ? nullptr : &it->second;
}

void TWindowCatalog::clear()
{
    *this = TWindowCatalog();
}
