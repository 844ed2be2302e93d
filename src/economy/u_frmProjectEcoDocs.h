#pragma once

#include <QDialog>
#include <functional>
#include <vector>

class QAction;
class TdmAppSession;

namespace platform {
class DataSet;
class DataGrid;
struct Column;
class ResultTable;
} // namespace platform

// The rows of a document list whose DELETED_FLAG is "N": the documents that are not deleted.
platform::ResultTable liveDocuments(const platform::ResultTable& table);

// The columns of a document store's list of documents in the grid's order: the nine it shows
// first, then the rest hidden.
std::vector<platform::Column> documentGridColumns();

// Opens or saves one revision of a document: asks open or save, downloads it whole, then writes
// a new file of the private temporary folder and opens it (never a program or a script), or
// replaces the file the user chose. Failures are shown or logged under "PreviewDoc".
void previewDocument(TdmAppSession& app, QWidget* source, const QString& displayName,
    const QString& extension, qint64 revision, const std::function<QByteArray()>& download);

// "Dokumenty k importované smlouvě": the files the accounting system keeps for one imported
// contract item, in revisions; a revision is opened from the private temporary folder or saved
// where the user chooses. It only reads.
class TfrmProjectEcoDocs : public QDialog {
    Q_OBJECT
public:
    // How the window reaches the desktop; tests put their own in.
    struct Desktop {
        std::function<QString(const QString& proposedName, const QString& extension)>
            chooseSaveFile; // empty: cancelled
        std::function<void(const QString& path)> openFile;
    };

    TfrmProjectEcoDocs(QWidget* Owner, qint64 iIdProjEcoCon);

    void loadConDocs();
    // Opens or saves the current row's document in the given revision.
    void PreviewDoc(qint64 Revision);
    void UpdateControls() { }

    platform::DataSet* documents() const { return mdProjectEcoConDocs; }
    platform::DataGrid* grid() const { return dbgProjectDocs; }
    QAction* viewAction() const { return actViewEcoDoc; }

    static void setDesktop(Desktop desktop);
    static Desktop systemDesktop();

private:
    void actViewEcoDocExecute();
    QByteArray download(qint64 document, qint64 revision);

    const qint64 _iIdProjEcoCon;
    platform::DataSet* const mdProjectEcoConDocs;
    platform::DataGrid* const dbgProjectDocs;
    QAction* const actViewEcoDoc;
};
