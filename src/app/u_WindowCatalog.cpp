#include "app/u_WindowCatalog.h"

TWindowCatalog& TWindowCatalog::instance()
{
    static TWindowCatalog catalog;
    return catalog;
}

void TWindowCatalog::setModal(const QString& action, ModalWindow window)
{
    if (window)
        m_modals[action] = std::move(window);
    else
        m_modals.erase(action);
}

const TWindowCatalog::ModalWindow* TWindowCatalog::modal(const QString& action) const
{
    const auto it = m_modals.find(action);
    return it == m_modals.end() ? nullptr : &it->second;
}

void TWindowCatalog::clear()
{
    *this = TWindowCatalog();
}
