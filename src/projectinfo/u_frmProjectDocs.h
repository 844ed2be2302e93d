#pragma once

#include "app/u_ProjectDetailForm.h"

#include <QDialog>
#include <functional>

class QAction;
class QLineEdit;
class QPushButton;
class TdmAppSession;
namespace platform {
class DataGrid;
class DataSet;
class ServerChannel;
} // namespace platform

// The largest document an upload may carry, as the server's default setting allows; a server that
// announces its own limit is held to that.
inline constexpr qint64 MaxDocumentBytes = 16LL * 1024 * 1024;

// The extension of a chosen file as a document's type: upper case, without its point, empty
// when the file's name has none ("report.final.docx" gives "DOCX").
QString uploadExtension(const QString& path);

// One upload: a new document (documentId 0) or a new revision of the document named by its id.
struct DocumentUpload {
    qint64 version = 0;
    qint64 folder = 0;
    qint64 documentId = 0;
    QString name;
    QString path;
};
// Reads the whole file and sends it with addDoc or updDoc. A file that cannot be read, or one
// larger than `limit` (0: the limit the channel's server announced, or MaxDocumentBytes when it
// announced none), fails with ecodocs::FileError before anything is sent.
void uploadDocument(platform::ServerChannel& channel, const DocumentUpload& upload, qint64 limit = 0);

// "Karta dokukmentu": the name of a new document; "Uložit" only while it is not blank.
class TdlgProjectDocs : public QDialog {
public:
    explicit TdlgProjectDocs(QWidget* owner);
    QString documentName() const;
    QLineEdit* nameEdit() const { return edtName; }
    QPushButton* saveButton() const { return btnOk; }

private:
    QLineEdit* const edtName;
    QPushButton* const btnOk;
};

// The card tab "Dokumenty": the documents of the version's folder with their revisions; new
// documents and revisions are uploaded from local files, any revision opened or saved.
class TfrmProjectDocs : public TProjectDetailForm {
    Q_OBJECT
public:
    // Where the tab asks the user; tests put their own in. Empty answers cancel.
    struct Ask {
        std::function<QString(QWidget* owner)> documentName;
        std::function<QString(QWidget* owner, const QString& filterName, const QString& mask)> file;
    };

    TfrmProjectDocs(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);

    void ReloadData() override;
    void UpdateControls() override;
    void loadDocs();
    void loadRev();
    void PreviewDoc(qint64 Revision);

    platform::DataSet* documents() const { return mdProjectDocs; }
    platform::DataSet* revisions() const { return mdProjectDocRev; }
    platform::DataGrid* revisionGrid() const { return dbgProjectDocRev; }
    QAction* action(const QString& name) const;

    static void setAsk(Ask ask);
    static Ask systemAsk();

private:
    void actDocNewExecute();
    void actDocNewVerExecute();
    void actDocDelExecute();
    void actDocViewExecute();
    void actDocRevExecute();
    void actRevViewExecute();
    void upload(const DocumentUpload& upload, const QString& operation);
    QAction* addAction(
        const char* name, const QString& caption, const QString& hint, void (TfrmProjectDocs::*run)());

    TdmAppSession& m_app;
    qint64 m_folder = 0;
    platform::DataSet* const mdProjectDocs;
    platform::DataSet* const mdProjectDocRev;
    platform::DataGrid* const dbgProjectDocs;
    platform::DataGrid* const dbgProjectDocRev;
    QAction* actDocNew = nullptr;
    QAction* actDOcNewVer = nullptr;
    QAction* actDocDel = nullptr;
    QAction* actDocView = nullptr;
    QAction* actDocRev = nullptr;
    QAction* actRevView = nullptr;
};
