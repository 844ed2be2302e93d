#pragma once

#include "app/ErrorReport.h"

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Installs the report as the application's handler of unhandled exceptions (and of a
// terminating one); removed again at program end.
void installExceptionDialog();
void removeExceptionDialog();

// The modal report of one unhandled exception: the short text, on request the detail report,
// copy to the clipboard and mail to the support address.
class TExceptionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TExceptionDialog(QWidget* owner = nullptr);

    static void ExceptionHandler(std::exception_ptr error);
    static void ExceptionThreadHandler(std::exception_ptr error, const platform::ThreadOrigin& thread);
    static void ShowException(const ExceptionFacts& facts);
    static bool reportShowing();

    // The mail recipient; a setting of the configuration.
    static void setSupportAddress(const QString& address);
    static QString supportAddress();
    // Where a report or a failing mail call goes while a report is open (a plain box by default).
    static void setPlainErrorBox(std::function<void(const QString&)> box);

    QString ReportAsText() const;
    bool DetailsVisible() const { return m_detailsVisible; }
    void setDetailsVisible(bool visible);
    void CopyReportToClipboard();
    bool detailsBuilt() const { return m_detailsBuilt; }

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SendBtnClick();
    void DetailsBtnClick();
    void createDetails();
    void addSeparatorLine();
    void adjustTextScrollBars();
    void layoutControls();
    static void report(std::exception_ptr error, const std::optional<platform::ThreadOrigin>& thread);
    static void showPlain(const QString& message);

    QPushButton* const m_okBtn;
    QPushButton* const m_sendBtn;
    QPushButton* const m_detailsBtn;
    QLabel* const m_icon;
    QPlainTextEdit* const m_textMemo;
    QFrame* const m_bevelDetails;
    QPlainTextEdit* const m_detailsMemo;

    ExceptionFacts m_facts;
    QString m_shortText;
    QStringList m_details;
    bool m_detailsVisible = true;
    bool m_detailsBuilt = false;
    int m_nonDetailsHeight = 0;
    int m_fullHeight = 0;
};
