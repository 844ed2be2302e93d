#pragma once

#include "app/u_ProjectDetailForm.h"

#include <QString>
#include <functional>
#include <vector>

class QAction;
class QTabWidget;
class TdmAppSession;
class TdmProjectEconomy;
class TRegisterView;

// The economy documents tab of the project card: one page per kind of document, each a list
// with its card, archive, renew and export; the rights come from the card.
class TfrmProjectEconomy : public TProjectDetailForm {
    Q_OBJECT
public:
    TfrmProjectEconomy(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);
    ~TfrmProjectEconomy() override;

    // Leaves the lists as they are and re-evaluates the actions.
    void ReloadData() override;
    void UpdateControls() override;

    TdmProjectEconomy* dmData() const { return m_dmData; }
    QTabWidget* pages() const { return m_pages; }
    // A kind's page by its infix ("Con"); null for an unknown one.
    TRegisterView* view(const QString& infix) const;

    // Actions of other parts of the program (the imports): on one kind's page, or one action on
    // every page. They stand before the export button (and at the end of the popup menu when
    // `inPopup`) and follow their rule at every UpdateControls; the tab does not own them.
    void addPageAction(
        const QString& infix, QAction* action, std::function<bool()> enabled, bool inPopup = true);
    void addSharedAction(QAction* action, std::function<bool()> enabled, bool inPopup = true);

private:
    struct Page {
        TRegisterView* view;
        QAction* extraEnd; // the separator before the export button
        bool hasExtra = false;
    };
    struct Extra {
        QAction* action;
        std::function<bool()> enabled;
    };
    void pageChanged(int index);
    void addTo(Page& page, QAction* action, bool inPopup);

    TdmAppSession& m_app;
    TdmProjectEconomy* const m_dmData;
    QTabWidget* const m_pages;
    std::vector<Page> m_views; // in the order of the pages
    std::vector<Extra> m_extras;
    bool m_built = false;
};
