/*
 * Builds and switches the tab pages shared by the project and contract looks. A page is known by
 * its widget's object name, not by its index, so showPages and activatePage work whatever the
 * order of the tabs. The form and people pages both start from addPage and put a column layout on
 * it.
 */
#include "project/u_ProjectPages.h"

#include <QFormLayout>
#include <QTabWidget>
#include <QVBoxLayout>

void showPages(QTabWidget* pages, const QStringList& shown)
{
    // Pages not listed are hidden, not removed, so their widgets and values stay alive.
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabVisible(i, shown.contains(pages->widget(i)->objectName()));
}

void activatePage(QTabWidget* pages, const QString& name)
{
    // A name that no page has leaves the current page as it was.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == name)
            pages->setCurrentIndex(i);
}

QWidget* addPage(QTabWidget* pages, const QString& title, const QString& name, const QString& hint)
{
    auto* const w = new QWidget;
    w->setObjectName(name);
    const int at = pages->addTab(w, title);
    pages->setTabToolTip(at, hint);
    return w;
}

QFormLayout* addFormPage(QTabWidget* pages, const QString& title, const QString& name, const QString& hint)
{
    auto* const column = new QVBoxLayout(addPage(pages, title, name, hint));
    auto* const form = new QFormLayout;
    column->addLayout(form);
    // The stretch takes the spare height, which keeps the fields together at the top.
    column->addStretch();
    return form;
}

void addPeoplePage(QTabWidget* pages, const QString& name,
    const std::vector<std::pair<QString, QString>>& people, const PersonGroup& group, const QString& hint)
{
    auto* const column = new QVBoxLayout(addPage(pages, u"Personální obsazení"_s, name, hint));
    for (const auto& [title, person] : people)
        column->addWidget(group(title, person));
    column->addStretch();
}

void addContractPeoplePage(QTabWidget* pages, const PersonGroup& group)
{
    addPeoplePage(pages, PageContractPeople,
        { { u"Vedoucí odboru KLU"_s, u"MANAGER"_s }, { u"Zodpovědná osoba"_s, u"OWNER"_s } }, group);
}
