#pragma once

#include "toolkit/u_frmChain.h"

// A register of two lists on two pages: the master's rows and, on the second page, the rows of
// the master's current row, emptied when that row changes and loaded when the page is shown.
// Modal, from the menu or as a picker (Dialog true) of whichever list declares the pick.
class TfrmMasterDetail : public TfrmChain {
    Q_OBJECT
public:
    struct Pages {
        QString master;
        QString detail;
    };
    // `beforeLoad` runs after the stores were reset and before the first page (a chooser's filter).
    TfrmMasterDetail(const registers::Declaration& master, const registers::Declaration& detail, Pages pages,
        TdmAppSession& app, QWidget* Owner, bool Dialog,
        const std::function<void(TRegisterView& master)>& beforeLoad = {})
        : TfrmChain({ { &master, pages.master }, { &detail, pages.detail } }, Layout::Pages, app, Owner,
            Dialog, beforeLoad)
    {
    }

    TRegisterView* masterView() const { return view(0); }
    TRegisterView* detailView() const { return view(1); }
};
