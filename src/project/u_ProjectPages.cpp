#include "project/u_ProjectPages.h"

#include <QTabWidget>

void showPages(QTabWidget* pages, const QStringList& shown)
{
    for (int i = 0; i < pages->count(); ++i)
        pages->setTabVisible(i, shown.contains(pages->widget(i)->objectName()));
}

void activatePage(QTabWidget* pages, const QString& name)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == name)
            pages->setCurrentIndex(i);
}
