#pragma once

#include "app/u_ClientLinks.h"

#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TdmAppSession;

// Shown when the server rejects this client's version: the server's text, up to three
// download links and the online update, which ends the client once the updater runs.
class TfrmURLDialog : public QDialog {
    Q_OBJECT
public:
    TfrmURLDialog(QWidget* owner, TdmAppSession& app);

    void Init(const QString& Message, const QString& URL, bool bVendorError);
    // A rejection that names no download: its text alone, closed with "Ok".
    void ShowMessage(const QString& Message);

    // The addresses of the shown links, in order.
    QStringList linkAddresses() const;
    // What ends the program after the updater started; tests replace it.
    void setApplicationEnd(std::function<void()> end) { m_endApplication = std::move(end); }

private:
    void btnUploadClick();
    void lblClientURLClick(int index);
    void setBusy(bool busy);
    void showFailure(const QString& key, const std::exception& e);

    TdmAppSession& m_app;
    QLabel* const lblMessage;
    QProgressBar* const prgb1;
    QWidget* const pnlUrl;
    std::array<QLabel*, MaxClientLinks> m_links;
    std::array<QString, MaxClientLinks> m_addresses;
    QPushButton* const btnOk;
    QPushButton* const btnUpload;
    std::function<void()> m_endApplication;
};
