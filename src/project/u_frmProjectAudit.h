#pragma once

#include <QDialog>
#include <functional>

class TdmAppSession;
class TRegisterView;

// The audited changes of one project version, page by page, read-only.
class TfrmProjectAudit : public QDialog {
    Q_OBJECT
public:
    TfrmProjectAudit(TdmAppSession& app, QWidget* owner, qint64 ID, qint64 IDVer);

    void ReloadData();
    TRegisterView* view() const { return m_view; }

    // Shows the window modally; tests answer it in place of a user.
    using Runner = std::function<void(TfrmProjectAudit& window)>;
    static void setRunner(Runner runner);
    static void run(TfrmProjectAudit& window);

private:
    TRegisterView* const m_view;
};
