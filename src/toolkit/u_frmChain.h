#pragma once

#include "toolkit/u_RegisterView.h"

#include <QDialog>
#include <functional>
#include <vector>

class QTabWidget;

// Lists hanging one under another, any number of levels: each level lists the rows of the current
// row of the level above it ("-1" when that level has no row), and empties, with every level
// under it, whenever that row moves. On pages, a level loads each time its page is shown; on one
// page, each level loads as soon as its parent moves. Modal, from the menu or as a picker (Dialog
// true) of whichever level declares the pick.
class TfrmChain : public QDialog {
    Q_OBJECT
public:
    struct Level {
        const registers::Declaration* declaration = nullptr;
        QString page = {}; // the page's caption (on pages)
        // A double click on a row shows the next level's page; on an empty list it runs the new
        // action when that is enabled, also in a picker.
        bool opensNext = false;
    };
    enum class Layout { Pages, OnePage };

    // `beforeLoad` runs after the stores were reset and before the first page (a chooser's filter).
    TfrmChain(std::vector<Level> levels, Layout layout, TdmAppSession& app, QWidget* Owner, bool Dialog,
        const std::function<void(TRegisterView& top)>& beforeLoad = {});
    // Saves every list's layout and refreshes what the register keeps elsewhere.
    ~TfrmChain() override;

    size_t levelCount() const { return m_views.size(); }
    TRegisterView* view(size_t level) const { return m_views.at(level); }
    // Null on one page.
    QTabWidget* pageControl() const { return m_pages; }
    // The picked record after OK, owned by the window: the deepest level's pick; null without one.
    const wire::Record* Selected() const;
    void UpdateControls();

private:
    void pageChanged(int index);
    bool openNext(size_t level);

    const std::vector<Level> m_levels;
    QTabWidget* const m_pages; // null on one page
    std::vector<TRegisterView*> m_views;
};
