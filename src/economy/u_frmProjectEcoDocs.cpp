/*
 * Lists the stored documents of one contract item and opens or saves a chosen revision.
 * loadConDocs puts the server's rows that are not deleted into the data set behind the grid; the
 * action takes the current row's revision to PreviewDoc, which gives previewDocument a callback
 * that fetches the bytes. Each server call has a connection bracket of its own and runs under
 * registers::guarded. The save dialog and the opening of files go through one replaceable Desktop
 * that all previews share.
 */
#include "economy/u_frmProjectEcoDocs.h"

#include "app/u_RowIcons.h"
#include "app/u_WriteFailure.h"
#include "app/u_dmApp.h"
#include "economy/u_EcoDocFiles.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_RegisterErrors.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using platform::column;
using platform::ColumnType;

namespace {

TfrmProjectEcoDocs::Desktop& desktop()
{
    // Built on first use and handed out by reference, so what setDesktop assigns holds for every
    // later preview, whichever window starts it.
    static TfrmProjectEcoDocs::Desktop d = TfrmProjectEcoDocs::systemDesktop();
    return d;
}

// The columns of the server's document list; the grid shows nine of them.
std::vector<platform::Column> listColumns()
{
    // The closing false makes the column invisible, and inGridOrder splits on that flag; the
    // columns given a caption and a width stay visible.
    const auto hidden = [](const char* name, ColumnType type, int size = 0) {
        return column(QLatin1String(name), type, size, {}, 0, false);
    };
    auto columns = std::vector<platform::Column> { hidden("ID", ColumnType::Integer),
        hidden("TYPE_ID", ColumnType::Integer), hidden("PARENT_OBJECT_ID", ColumnType::Integer),
        column(u"DISPLAY_NAME"_s, ColumnType::Text, 101, u"Dokument"_s, 300),
        hidden("FILE_NAME", ColumnType::Text, 101), hidden("FILE_PATH", ColumnType::Text, 201),
        hidden("CURR_CONTENT_ID", ColumnType::Integer), hidden("LANGUAGE", ColumnType::Text, 3),
        column(u"EXTENSION"_s, ColumnType::Text, 6, u"Typ"_s, 50), hidden("ICON", ColumnType::Text, 101),
        hidden("MIME_TYPE", ColumnType::Text, 101), hidden("CONTENT_TYPE", ColumnType::Text, 101),
        hidden("LOCK_TYPE", ColumnType::Text, 2),
        column(u"REVISION"_s, ColumnType::Integer, 0, u"Verze"_s, 40),
        hidden("CREATED_BY_ID", ColumnType::Integer),
        column(u"CREATION_DATE"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 140),
        column(u"UPDATE_DATE"_s, ColumnType::DateTime, 0, u"Změněno dne"_s, 140),
        hidden("UPDATED_BY_ID", ColumnType::Integer),
        column(u"DELETED_FLAG"_s, ColumnType::Text, 2, u"<>"_s, 18),
        hidden("ACL_TYPE_ID", ColumnType::Integer), hidden("CONTENT_ID", ColumnType::Integer),
        hidden("CHARSET", ColumnType::Text, 101),
        column(u"FILE_SIZE"_s, ColumnType::Integer, 0, u"Velikost souboru"_s, 100),
        hidden("PREV_REV_CONTENT_ID", ColumnType::Integer),
        hidden("NEXT_REV_CONTENT_ID", ColumnType::Integer), hidden("FILEDATA", ColumnType::Blob),
        column(u"CREATED_BY_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"UPDATED_BY_NAME"_s, ColumnType::Text, 120, u"Změnil"_s, 150) };
    for (auto& c : columns) {
        if (c.name == QLatin1String("FILE_SIZE"))
            c.displayFormat = u"#,##0"_s;
    }
    return columns;
}

// The grid's order of the shown columns.
const QStringList shownOrder = { u"DELETED_FLAG"_s, u"DISPLAY_NAME"_s, u"REVISION"_s, u"EXTENSION"_s,
    u"CREATED_BY_NAME"_s, u"CREATION_DATE"_s, u"UPDATED_BY_NAME"_s, u"UPDATE_DATE"_s, u"FILE_SIZE"_s };

std::vector<platform::Column> inGridOrder(std::vector<platform::Column> columns)
{
    // A stable split keeps the hidden columns in the order of listColumns behind the visible ones.
    std::stable_partition(
        columns.begin(), columns.end(), [](const platform::Column& c) { return c.visible; });
    // Sorts exactly as many leading columns as shownOrder has names, so the visible columns and
    // that list must match one to one. A visible column missing from the list would get index -1
    // and sort before DELETED_FLAG at 0; a name without a visible column would pull a hidden one
    // into the sorted range.
    std::sort(columns.begin(), columns.begin() + qsizetype(shownOrder.size()),
        [](const platform::Column& a, const platform::Column& b) {
            return shownOrder.indexOf(a.name) < shownOrder.indexOf(b.name);
        });
    return columns;
}

} // namespace

platform::ResultTable liveDocuments(const platform::ResultTable& table)
{
    const int deleted = table.columnIndex(u"DELETED_FLAG"_s);
    // Copying the whole table keeps its columns, so columnIndex works on the result too; just the
    // rows are rebuilt. Flags "N", "Y", "N" leave the first and third row, in that order. A null
    // flag is dropped, and a table without the column yields no rows.
    platform::ResultTable listed = table;
    listed.rows.clear();
    for (int row = 0; row < table.rowCount(); ++row) {
        if (deleted >= 0 && table.value(row, deleted).toString() == QLatin1String("N"))
            listed.rows.push_back(table.rows[size_t(row)]);
    }
    return listed;
}

std::vector<platform::Column> documentGridColumns()
{
    return inGridOrder(listColumns());
}

TfrmProjectEcoDocs::TfrmProjectEcoDocs(QWidget* Owner, qint64 iIdProjEcoCon)
    : QDialog(Owner)
    , _iIdProjEcoCon(iIdProjEcoCon)
    , mdProjectEcoConDocs(new platform::DataSet(documentGridColumns(), this))
    , dbgProjectDocs(new platform::DataGrid(this))
    , actViewEcoDoc(new QAction(u"Zobrazit dokument"_s, this))
{
    setObjectName(u"frmProjectEcoDocs"_s);
    setWindowTitle(u"Dokumenty k importované smlouvě"_s);
    QFont tahoma(u"Tahoma"_s);
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(673, 347);
    mdProjectEcoConDocs->setObjectName(u"mdProjectEcoConDocs"_s);
    actViewEcoDoc->setObjectName(u"actViewEcoDoc"_s);
    actViewEcoDoc->setToolTip(u"Zobrazit dokument"_s);
    connect(actViewEcoDoc, &QAction::triggered, this, &TfrmProjectEcoDocs::actViewEcoDocExecute);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"tlbProjectDocs"_s);
    toolbar->addAction(actViewEcoDoc);
    dbgProjectDocs->setObjectName(u"dbgProjectDocs"_s);
    dbgProjectDocs->setDataSet(mdProjectEcoConDocs);
    dbgProjectDocs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The image list has one entry, so the icon function below can answer only 0 for a match or -1
    // for no image. As liveDocuments lets only "N" through, every loaded row gets 0.
    dbgProjectDocs->setImages({ RowIcons::GetStateIcon(u"A"_s) });
    dbgProjectDocs->setIconColumn(u"DELETED_FLAG"_s,
        [](const QVariant& value) { return value.toString() == QLatin1String("N") ? 0 : -1; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(dbgProjectDocs, 1);
    // Constructing the dialog already asks the server, provided dmApp is set and the id is
    // positive.
    loadConDocs();
}

// Both functions must be set: previewDocument calls them unchecked, and an empty std::function
// throws.
void TfrmProjectEcoDocs::setDesktop(Desktop d)
{
    desktop() = std::move(d);
}

TfrmProjectEcoDocs::Desktop TfrmProjectEcoDocs::systemDesktop()
{
    Desktop d;
    // The extension serves as filter and default suffix: "pdf" gives the filter "pdf (*.pdf)", and
    // a name typed without a suffix gets ".pdf". An empty extension offers all files and adds
    // nothing.
    d.chooseSaveFile = [](const QString& proposedName, const QString& extension) {
        QFileDialog dialog(nullptr, u"Uložit dokument"_s, proposedName,
            extension.isEmpty() ? u"Všechny soubory (*)"_s : u"%1 (*.%1)"_s.arg(extension));
        dialog.setObjectName(u"sdlgEcoDoc"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setLabelText(QFileDialog::Accept, u"Uložit"_s);
        dialog.setDefaultSuffix(extension);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
            ? dialog.selectedFiles().first()
            : QString();
    };
    d.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return d;
}

void TfrmProjectEcoDocs::loadConDocs()
{
    mdProjectEcoConDocs->disableControls();
    // Cleared before anything can fail, so a missing dmApp, an id of zero or a failed call leaves
    // an empty grid, not the rows of an earlier load.
    mdProjectEcoConDocs->clear();
    if (dmApp) {
        registers::guarded(*dmApp, this, u"loadDocs"_s, [&] {
            TConnectionBracket bracket(*dmApp);
            if (_iIdProjEcoCon > 0) {
                const platform::ResultTable table
                    = TdsnProjectEcoConClient(bracket.channel()).getListDocs(_iIdProjEcoCon, u"DEFAULT"_s);
                mdProjectEcoConDocs->appendFrom(liveDocuments(table));
                mdProjectEcoConDocs->first();
            }
            bracket.stop();
        });
    }
    mdProjectEcoConDocs->enableControls();
}

void TfrmProjectEcoDocs::actViewEcoDocExecute()
{
    // Record numbers start at 1, so zero or less means there is no current row to read a revision
    // from.
    if (mdProjectEcoConDocs->recNo() <= 0)
        return;
    PreviewDoc(mdProjectEcoConDocs->value(u"REVISION"_s).toLongLong());
}

// Dereferences dmApp unchecked; PreviewDoc tests it before passing this on as the callback. A
// failure leaves as an exception for the guard in previewDocument.
QByteArray TfrmProjectEcoDocs::download(qint64 document, qint64 revision)
{
    TConnectionBracket bracket(*dmApp);
    QByteArray bytes = TdsnProjectEcoConClient(bracket.channel()).getContent(document, revision);
    bracket.stop();
    return bytes;
}

void TfrmProjectEcoDocs::PreviewDoc(qint64 Revision)
{
    if (mdProjectEcoConDocs->recNo() <= 0 || !dmApp)
        return;
    // Read before any dialog runs, so the download fetches the document that was current at the
    // start even if the current row changes while the user decides.
    const qint64 document = mdProjectEcoConDocs->value(u"ID"_s).toLongLong();
    previewDocument(*dmApp, this, mdProjectEcoConDocs->value(u"DISPLAY_NAME"_s).toString(),
        mdProjectEcoConDocs->value(u"EXTENSION"_s).toString(), Revision,
        [&] { return download(document, Revision); });
    UpdateControls();
}

// Settles the type first, then the user's choice and only then downloads, so a refused type or a
// cancelled dialog costs no server call. An extension with a saved form but no clean one can be
// saved, yet choosing Open for it ends in a message.
void previewDocument(TdmAppSession& app, QWidget* source, const QString& name, const QString& extension,
    qint64 Revision, const std::function<QByteArray()>& download)
{
    // Any type may be saved; programs and scripts are never opened.
    const auto saved = ecodocs::savedExtension(extension);
    const auto clean = ecodocs::cleanExtension(extension);
    if (!saved) {
        // The message quotes at most ten characters of the extension, with runs of white space
        // collapsed, so an odd value from the server cannot stretch it.
        platform::MessageBoxes::error(
            u"Dokument typu „%1“ nelze stáhnout."_s.arg(extension.left(10).simplified()));
        return;
    }
    const int answer = platform::MessageBoxes::fileOperation(appText(u"dmApp\\File_Operation"_s));
    QString target;
    if (answer == platform::MessageBoxes::Save) {
        target = desktop().chooseSaveFile(ecodocs::proposedName(name, Revision, *saved), *saved);
        if (target.isEmpty())
            return;
    } else if (answer == platform::MessageBoxes::Open && !clean) {
        platform::MessageBoxes::error(
            u"Dokument typu „%1“ nelze otevřít, lze jej jen uložit."_s.arg(extension.left(10).simplified()));
        return;
    } else if (answer != platform::MessageBoxes::Open) {
        // Any answer other than Save or Open ends here without a message.
        return;
    }
    QString written;
    // The path in written is set only after both the download and the write succeeded. If either
    // throws it stays empty, and the check at the end then opens nothing.
    registers::guarded(app, source, u"PreviewDoc"_s, [&] {
        const QByteArray bytes = download();
        try {
            if (answer == platform::MessageBoxes::Open)
                written = ecodocs::writeTemporary(name, *clean, bytes);
            else
                ecodocs::writeChosen(target, bytes);
            written = written.isEmpty() ? target : written;
        } catch (const platform::FileWriteError& e) {
            // A failed write to disk is reported here by itself; a failed download does not match
            // this handler and goes on to guarded.
            showWriteFailure(source, u"PreviewDoc"_s, e);
        }
    });
    // Only a whole download is ever opened.
    if (answer == platform::MessageBoxes::Open && !written.isEmpty())
        desktop().openFile(written);
}
