/*
 * Puts a box of named pages beside a button that hides and shows it. The button's checked state is
 * the only record of whether the strip is open: fold and unfold set it, folded reads it, and the
 * toggled handler brings the box and the arrow into line. Pages are known by object name, which
 * addPanel sets and showPanel and currentPanel read.
 */
#include "toolkit/u_FilterPanel.h"

#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFilterPanel::TFilterPanel(const QString& name, int width, QWidget* parent)
    : QWidget(parent)
    , m_box(new QToolBox(this))
    , m_toggle(new QToolButton(this))
{
    setObjectName(name);
    m_box->setObjectName(name + u"Box"_s);
    m_box->setFixedWidth(width);
    m_toggle->setObjectName(name + u"Toggle"_s);
    m_toggle->setText(u"Filtr"_s);
    m_toggle->setToolTip(u"Zobrazit nebo skrýt filtr"_s);
    m_toggle->setCheckable(true);
    // Set before the connect below, so the handler does not run for it and the arrow is set by
    // hand.
    m_toggle->setChecked(true);
    m_toggle->setArrowType(Qt::LeftArrow);
    m_toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* const layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_box);
    layout->addWidget(m_toggle);
    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_box->setVisible(open);
        m_toggle->setArrowType(open ? Qt::LeftArrow : Qt::RightArrow);
    });
}

QWidget* TFilterPanel::addPanel(const QString& name, const QString& caption)
{
    auto* const page = new QWidget(m_box);
    page->setObjectName(name);
    // The strip keeps its width; the controls shrink to it.
    page->setMaximumWidth(m_box->width() - 4);
    m_box->addItem(page, caption);
    return page;
}

bool TFilterPanel::showPanel(const QString& name)
{
    // Of two pages with one name the first added wins; an unknown name leaves the strip as it was.
    for (int i = 0; i < m_box->count(); ++i) {
        if (m_box->widget(i)->objectName() == name) {
            unfold();
            m_box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString TFilterPanel::currentPanel() const
{
    // An empty box has no current widget; the answer is then an empty string.
    return m_box->currentWidget() ? m_box->currentWidget()->objectName() : QString();
}

void TFilterPanel::fold()
{
    m_toggle->setChecked(false);
}

void TFilterPanel::unfold()
{
    m_toggle->setChecked(true);
}

bool TFilterPanel::folded() const
{
    return !m_toggle->isChecked();
}
