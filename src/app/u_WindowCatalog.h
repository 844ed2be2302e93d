#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class QWidget;
class TProjectDetailForm;

// The windows and session services the main window opens but other subsystems build. Each
// subsystem registers what it has when the program starts; a menu item whose window is not
// registered stays disabled. Tests register fakes.
class TWindowCatalog {
public:
    // A register shown modally with the main window as owner; no result is read.
    using ModalWindow = std::function<void(QWidget* owner)>;
    // An MDI window created with the main window as owner, shown by the main window.
    using MdiWindow = std::function<QWidget*(QWidget* owner)>;
    // A project card for a project id and version id.
    using ProjectCard = std::function<TProjectDetailForm*(QWidget* owner, qint64 ID, qint64 IDVer)>;

    struct CodeListCache {
        std::function<bool()> exists;
        // Loads the basic lists behind its own progress dialog.
        std::function<void(QWidget* owner)> create;
        std::function<void()> free;
        // One of the cache's loaders by name ("loadProjectIPR", "loadOrganizations", ...).
        std::function<void(const QString& loader)> reload;
    };

    struct ImportQueue {
        std::function<void()> start;
        std::function<void()> stop;
    };

    static TWindowCatalog& instance();

    // Keyed by the main window's action name ("actContact", "actLogin", ...). A register brings
    // the right codes of which any one enables its menu entry; none leaves them to the menu.
    void setModal(const QString& action, ModalWindow window, QStringList anyOf = {});
    const ModalWindow* modal(const QString& action) const;
    QStringList modalRights(const QString& action) const;

    MdiWindow projectList; // TfrmProject
    MdiWindow capitalReport; // TfrmCapitalBudgetDraft
    ProjectCard projectCard; // TfrmProjectList
    // The tab forms a project card can host, keyed by their class name ("TfrmProjectBill"). A
    // card offers a tab only when its kind is registered; the card hands the rights down.
    std::map<QString, ProjectCard> projectTabs;
    CodeListCache codeLists;
    ImportQueue importQueue;

    // Forgets every registration (tests).
    void clear();

private:
    std::map<QString, ModalWindow> m_modals;
    std::map<QString, QStringList> m_modalRights;
};
