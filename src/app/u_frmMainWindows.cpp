// The main window's MDI children: the single-instance windows, the project cards and the
// services through which the other windows open, reload and close them.
#include "app/u_ProjectDetailForm.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "app/u_frmMain.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

namespace {

// Dynamic property that addChild() sets on the subwindow and childWindows() reads back; a child
// without it belongs to no kind.
const char* const kKindProperty = "kormidWindowKind";

} // namespace

// The result runs from the oldest window to the newest, which decides what showSingle() picks and
// in which order the closing loops work. The kind is compared by text, not by pointer.
QList<QMdiSubWindow*> TfrmMain::childWindows(const char* kind) const
{
    QList<QMdiSubWindow*> found;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // A closed child lingers hidden until its deferred deletion; it no longer counts.
        if (sub->property(kKindProperty).toByteArray() == kind && !sub->isHidden())
            found << sub;
    }
    return found;
}

// Closing the subwindow also deletes it, together with the widget inside. The widget becomes its
// child, which is why openCard() can reach the subwindow through parentWidget().
QMdiSubWindow* TfrmMain::addChild(QWidget* widget, const char* kind)
{
    QMdiSubWindow* const sub = m_mdiArea->addSubWindow(widget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setProperty(kKindProperty, QByteArray(kind));
    return sub;
}

void TfrmMain::closeChild(QMdiSubWindow* sub)
{
    sub->close();
}

void TfrmMain::showChild(QMdiSubWindow* sub)
{
    // show() alone would leave the window minimized. A maximized window keeps its state.
    if (sub->isMinimized())
        sub->showNormal();
    sub->show();
    m_mdiArea->setActiveSubWindow(sub);
}

void TfrmMain::showSingle(const char* kind, const TWindowCatalog::MdiWindow& create)
{
    const auto open = childWindows(kind);
    if (!open.isEmpty()) {
        showChild(open.first());
    } else if (create) {
        QMdiSubWindow* const sub = addChild(create(this), kind);
        // A window that is minimized or maximized from the start keeps that state. Others get the
        // top left corner: a viewport of 1200 by 800 gives 1150 by 750.
        if (!sub->isMinimized() && !sub->isMaximized()) {
            const QSize client = m_mdiArea->viewport()->size();
            sub->setGeometry(0, 0, client.width() - 50, client.height() - 50);
        }
        sub->show();
    }
    UpdateControls();
}

void TfrmMain::actProjectListExecute()
{
    showSingle(KindProjectList, TWindowCatalog::instance().projectList);
}

void TfrmMain::actCapitalReportExecute()
{
    showSingle(KindCapitalReport, TWindowCatalog::instance().capitalReport);
}

std::vector<TProjectDetailForm*> TfrmMain::projectCards() const
{
    std::vector<TProjectDetailForm*> cards;
    for (QMdiSubWindow* sub : childWindows(KindProjectCard)) {
        if (auto* card = qobject_cast<TProjectDetailForm*>(sub->widget()))
            cards.push_back(card);
    }
    return cards;
}

// A card is identified by project and version together: project 7 in version 1 and project 7 in
// version 2 are two cards.
TProjectDetailForm* TfrmMain::findCard(qint64 ID, qint64 IDVer) const
{
    for (TProjectDetailForm* card : projectCards()) {
        if (card->IDProject() == ID && card->IDVersion() == IDVer)
            return card;
    }
    return nullptr;
}

// asContract affects only a new card; one that is already open is activated with the look it has.
// The result is null when no card is open and the catalog has no card factory.
TProjectDetailForm* TfrmMain::openCard(qint64 ID, qint64 IDVer, bool asContract)
{
    if (TProjectDetailForm* card = findCard(ID, IDVer)) {
        showChild(qobject_cast<QMdiSubWindow*>(card->parentWidget()));
        return card;
    }
    const auto& create = TWindowCatalog::instance().projectCard;
    if (!create)
        return nullptr;
    TProjectDetailForm* const card = create(this, ID, IDVer);
    // Called by name and directly, so the change of look is done before the card is first shown.
    if (asContract)
        QMetaObject::invokeMethod(card, "LookAsContract", Qt::DirectConnection);
    addChild(card, KindProjectCard)->show();
    return card;
}

void TfrmMain::openProjectList(qint64 ID, qint64 IDVer)
{
    openCard(ID, IDVer, false);
}

void TfrmMain::openContractList(qint64 ID, qint64 IDVer)
{
    openCard(ID, IDVer, true);
}

void TfrmMain::updateCurrentProjectList(qint64 ID, qint64 IDVer)
{
    if (TProjectDetailForm* card = findCard(ID, IDVer))
        card->ReloadData();
}

// Stops at the first match in creation order: with versions 1, 2 and 3 of a project opened in that
// order and NoIDVer 1, only version 2 reloads.
void TfrmMain::updateOtherProjectList(qint64 ID, qint64 NoIDVer)
{
    for (TProjectDetailForm* card : projectCards()) {
        if (card->IDProject() == ID && card->IDVersion() != NoIDVer) {
            card->ReloadData();
            return;
        }
    }
}

void TfrmMain::closeProjectList(qint64 ID)
{
    const auto cards = projectCards();
    for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
        if ((*it)->IDProject() == ID)
            closeChild(qobject_cast<QMdiSubWindow*>((*it)->parentWidget()));
    }
}

// Gives the widget inside the subwindow, or null when the list is not open, in which case both
// grid updates do nothing.
QWidget* TfrmMain::getProjectWindow() const
{
    const auto open = childWindows(KindProjectList);
    return open.isEmpty() ? nullptr : open.first()->widget();
}

void TfrmMain::updateProjectGrid()
{
    // The method is looked up by name at run time, so renaming it in the list window would still
    // compile but stop the refresh.
    if (QWidget* list = getProjectWindow())
        QMetaObject::invokeMethod(list, "UpdateProjectGrid", Qt::DirectConnection);
}

void TfrmMain::updateContractGrid()
{
    if (QWidget* list = getProjectWindow())
        QMetaObject::invokeMethod(list, "UpdateContractGrid", Qt::DirectConnection);
}

void TfrmMain::closeAll(const char* kind)
{
    const auto open = childWindows(kind);
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        closeChild(*it);
}

void TfrmMain::CloseAllProjectList()
{
    closeAll(KindProjectCard);
}

void TfrmMain::CloseAllCapitalReport()
{
    closeAll(KindCapitalReport);
}

void TfrmMain::CloseAllProjectReport()
{
    closeAll(KindReportPreview);
}

// Each call adds one more preview; unlike showSingle(), it reuses none.
void TfrmMain::addReportPreview(QWidget* preview)
{
    showChild(addChild(preview, KindReportPreview));
}

void TfrmMain::closeProjectListWindow()
{
    closeAll(KindProjectList);
}
