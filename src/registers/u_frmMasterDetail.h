#pragma once

#include "registers/u_RegisterView.h"

#include <QDialog>
#include <functional>

class QTabWidget;

// A register of two lists on two pages: the master's rows and, on the second page, the rows of
// the master's current row, emptied when that row changes and loaded when the page is shown.
// Modal, from the menu or as a picker (Dialog true) of whichever list declares the pick.
class TfrmMasterDetail : public QDialog {
    Q_OBJECT
public:
    struct Pages {
        QString master;
        QString detail;
    };
    // `beforeLoad` runs after the stores were reset and before the first page (a chooser's filter).
    TfrmMasterDetail(const registers::Declaration& master, const registers::Declaration& detail, Pages pages,
        TdmAppSession& app, QWidget* Owner, bool Dialog,
        const std::function<void(TRegisterView& master)>& beforeLoad = {});
    // Saves both lists' layouts and refreshes what the register keeps elsewhere.
    ~TfrmMasterDetail() override;

    TRegisterView* masterView() const { return m_master; }
    TRegisterView* detailView() const { return m_detail; }
    QTabWidget* pageControl() const { return m_pages; }
    // The picked record after OK, owned by the window; null when nothing was picked.
    const wire::Record* Selected() const;
    void UpdateControls();

private:
    void pageChanged(int index);

    const registers::Declaration& m_masterDecl;
    QTabWidget* const m_pages;
    TRegisterView* const m_master;
    TRegisterView* const m_detail;
};
