#pragma once

#include <QDialog>
#include <functional>

class QAction;

namespace platform {
class DataSet;
class DataGrid;
} // namespace platform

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
