/*
 * Shows the documents of a project version and, in a panel below, the revisions of the selected
 * one, and sends new files to the server. loadDocs finds the version's folder and fills the upper
 * table; moving in that table empties the lower one until loadRev is asked to fill it again.
 * Questions to the user go through ask(), files through upload and uploadDocument, and viewing
 * through PreviewDoc. UpdateControls derives the state of the buttons from the rights and the
 * current rows, so it has to run after any change to either table.
 */
#include "projectinfo/u_frmProjectDocs.h"

#include "app/u_RowIcons.h"
#include "app/u_dmAppSession.h"
#include "economy/u_EcoDocFiles.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "server/u_AnswerColumns.h"
#include "server/u_RecProjectDocs.h"
#include "server/u_ServerClass.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_RegisterErrors.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::column;
using platform::ColumnType;

namespace {

// One set of prompts shared by all tabs, created from systemAsk on first use. It is returned by
// reference so that setAsk can replace it.
TfrmProjectDocs::Ask& ask()
{
    static TfrmProjectDocs::Ask a = TfrmProjectDocs::systemAsk();
    return a;
}

std::vector<platform::Column> revisionColumns()
{
    // A hidden column has an empty title and no width, but its value can still be read by name.
    const auto hidden = [](const char* name, ColumnType type, int size = 0) {
        return column(QLatin1String(name), type, size, {}, 0, false);
    };
    platform::Column size = column(u"FILE_SIZE"_s, ColumnType::Integer, 0, u"Velikost souboru"_s, 100);
    size.displayFormat = u"#,##0"_s;
    return { column(u"REVISION"_s, ColumnType::Integer, 0, u"Verze"_s, 40),
        column(u"CREATED_BY_NAME"_s, ColumnType::Text, 120, u"Založil"_s, 150),
        column(u"CREATION_DATE"_s, ColumnType::DateTime, 0, u"Založeno dne"_s, 140), size,
        hidden("DOC_ID", ColumnType::Integer), hidden("FILE_NAME", ColumnType::Text, 101),
        hidden("CREATED_BY_ID", ColumnType::Integer), hidden("CONTENT_ID", ColumnType::Integer),
        hidden("CHARSET", ColumnType::Text, 101), hidden("PREV_REV_CONTENT_ID", ColumnType::Integer),
        hidden("NEXT_REV_CONTENT_ID", ColumnType::Integer) };
}

// Record numbers start at 1, so 0 means that no row is current. Callers check this before reading
// values from the table.
bool hasCurrentRow(const platform::DataSet& table)
{
    return table.recordCount() > 0 && table.recNo() > 0;
}

} // namespace

// Only the file name is searched, so a dot in a folder name does not count. "plan.v2.pdf" gives
// "PDF", while "README" and "plan." both give an empty string.
QString uploadExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype point = name.lastIndexOf(u'.');
    return point < 0 ? QString() : name.mid(point + 1).toUpper();
}

// Checks and reads the whole file before the server is called, so a file problem ends in FileError
// with nothing sent. Errors of the server call itself pass through to the caller.
void uploadDocument(platform::ServerChannel& channel, const DocumentUpload& upload, qint64 limit)
{
    // A limit of 0 or less means that none was given. The server's own limit is then used, and
    // MaxDocumentBytes only if the channel reports none.
    if (limit <= 0)
        limit = channel.maxDocumentBytes() > 0 ? channel.maxDocumentBytes() : MaxDocumentBytes;
    QFile file(upload.path);
    if (!file.open(QIODevice::ReadOnly))
        throw ecodocs::FileError(
            u"Soubor %1 nelze otevřít: %2"_s.arg(upload.path, file.errorString()).toStdString());
    // Tested before reading, so an oversized file is never loaded into memory. A file of exactly
    // the limit passes. The division is done in double to keep fractions: 1572864 bytes are
    // reported as 1.5 MB.
    if (file.size() > limit)
        throw ecodocs::FileError(u"Soubor %1 je větší než povolených %2 MB."_s.arg(upload.path)
                                     .arg(double(limit) / (1024.0 * 1024.0))
                                     .toStdString());
    const QByteArray bytes = file.readAll();
    // The size is compared as well as the error state, so that a file read only in part is not
    // stored as a complete document.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        throw ecodocs::FileError(
            u"Soubor %1 nelze přečíst: %2"_s.arg(upload.path, file.errorString()).toStdString());
    TProjectDocsRecord record;
    record.VerId = upload.version;
    record.DocId = upload.documentId;
    record.ParentObjectId = upload.folder;
    record.DisplayName = upload.name;
    record.FileName = QFileInfo(upload.path).fileName();
    record.Extension = uploadExtension(upload.path);
    TdsnProjectDocsClient proxy(channel);
    const wire::Json json = TProjectDocsRecord::ToJSON(&record);
    // The document id decides: above 0 the file becomes a new revision of that document, while 0,
    // as passed by actDocNewExecute, creates a new one.
    if (upload.documentId > 0)
        proxy.updDoc(json, bytes, u"DEFAULT"_s);
    else
        proxy.addDoc(json, bytes, u"DEFAULT"_s);
}

TdlgProjectDocs::TdlgProjectDocs(QWidget* owner)
    : QDialog(owner)
    , edtName(new QLineEdit(this))
    , btnOk(new QPushButton(u"Uložit"_s, this))
{
    setObjectName(u"dlgProjectDocs"_s);
    setWindowTitle(u"Karta dokukmentu"_s);
    edtName->setObjectName(u"edtName"_s);
    edtName->setMaxLength(100);
    btnOk->setObjectName(u"btnOk"_s);
    btnOk->setDefault(true);
    auto* back = new QPushButton(u"&Zpět"_s, this);
    back->setObjectName(u"btnStorno"_s);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(back, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A name made of spaces alone does not count, in line with documentName, which trims the text.
    connect(edtName, &QLineEdit::textChanged, this,
        [this](const QString& text) { btnOk->setEnabled(!text.trimmed().isEmpty()); });
    // An empty field emits no textChanged when the dialog opens, so the button has to be disabled
    // once by hand.
    btnOk->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Název dokumentu"_s, this));
    layout->addWidget(edtName);
    layout->addWidget(buttons);
    resize(420, layout->sizeHint().height());
}

// Callers take an empty name for a cancelled dialog; the disabled button keeps the user from
// confirming one.
QString TdlgProjectDocs::documentName() const
{
    return edtName->text().trimmed();
}

// The tables, grids and actions are children of the tab and go with it. The actions are created
// before the signals are connected and the data loaded, because UpdateControls uses every one of
// them and can be called from a table's scroll signal.
TfrmProjectDocs::TfrmProjectDocs(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer)
    : TProjectDetailForm(Owner, ID, IDVer)
    , m_app(app)
    , mdProjectDocs(new platform::DataSet(documentGridColumns(), this))
    , mdProjectDocRev(new platform::DataSet(revisionColumns(), this))
    , dbgProjectDocs(new platform::DataGrid(this))
    , dbgProjectDocRev(new platform::DataGrid(this))
{
    setObjectName(u"frmProjectDocs"_s);
    setWindowTitle(u"Dokumenty"_s);
    mdProjectDocs->setObjectName(u"mdProjectDocs"_s);
    mdProjectDocRev->setObjectName(u"mdProjectDocRev"_s);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"tlbProjectDocs"_s);
    actDocNew = addAction("actDocNew", u"Vložit nový dokument"_s, u"Vložit nový dokument"_s,
        &TfrmProjectDocs::actDocNewExecute);
    actDOcNewVer = addAction("actDOcNewVer", u"Vložit novou verzi dokumentu"_s,
        u"Vložit novou verzi dokumentu"_s, &TfrmProjectDocs::actDocNewVerExecute);
    actDocDel = addAction("actDocDel", u"Smazat dokument"_s, u"Označit dokument jako odstraněný"_s,
        &TfrmProjectDocs::actDocDelExecute);
    actDocView = addAction(
        "actDocView", u"Zobrazit dokument"_s, u"Zobrazit dokument"_s, &TfrmProjectDocs::actDocViewExecute);
    actDocRev = addAction(
        "actDocRev", u"Revize"_s, u"Zobrazit revize dokumentu"_s, &TfrmProjectDocs::actDocRevExecute);
    actRevView = addAction("actRevView", u"Načíst dokument"_s, u"Načíst/zobrazit dokument"_s,
        &TfrmProjectDocs::actRevViewExecute);
    for (QAction* a : { actDocNew, actDOcNewVer, actDocDel, actDocView, actDocRev })
        toolbar->addAction(a);
    auto* revisionBar = new QToolBar(this);
    revisionBar->setObjectName(u"tlbProjectDocRev"_s);
    revisionBar->addAction(actRevView);

    dbgProjectDocs->setObjectName(u"dbgProjectDocs"_s);
    dbgProjectDocs->setDataSet(mdProjectDocs);
    dbgProjectDocs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgProjectDocs->setImages({ RowIcons::GetStateIcon(u"A"_s) });
    // Index 0 is the single icon set above, shown for documents with DELETED_FLAG "N". Other
    // values give -1, which matches no icon in the list.
    dbgProjectDocs->setIconColumn(u"DELETED_FLAG"_s,
        [](const QVariant& value) { return value.toString() == QLatin1String("N") ? 0 : -1; });
    dbgProjectDocRev->setObjectName(u"dbgProjectDocRev"_s);
    dbgProjectDocRev->setDataSet(mdProjectDocRev);
    dbgProjectDocRev->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* revisionPanel = new QWidget(this);
    revisionPanel->setObjectName(u"pnlRevisions"_s);
    auto* revisionLayout = new QVBoxLayout(revisionPanel);
    revisionLayout->setContentsMargins(0, 0, 0, 0);
    revisionLayout->setSpacing(0);
    revisionLayout->addWidget(revisionBar);
    revisionLayout->addWidget(dbgProjectDocRev, 1);
    revisionPanel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(dbgProjectDocs, 2);
    layout->addWidget(revisionPanel, 1);

    // The revisions shown belong to the document just left, so the panel is hidden and emptied
    // before the buttons are set. Otherwise the user could open a revision number of one document
    // against another.
    connect(mdProjectDocs, &platform::DataSet::afterScroll, this, [this, revisionPanel] {
        revisionPanel->hide();
        mdProjectDocRev->clear();
        UpdateControls();
    });
    connect(mdProjectDocRev, &platform::DataSet::afterScroll, this, &TfrmProjectDocs::UpdateControls);
    // addAction has already connected this signal to actDocRevExecute, and Qt calls slots in the
    // order of connection, so the revisions are loaded before the panel appears.
    connect(actDocRev, &QAction::triggered, revisionPanel, [this, revisionPanel] {
        if (hasCurrentRow(*mdProjectDocs))
            revisionPanel->show();
    });
    // A double click goes through the action, so it obeys the same enabled state as the button.
    connect(dbgProjectDocs, &QAbstractItemView::doubleClicked, this, [this] {
        if (actDocView->isEnabled())
            actDocView->trigger();
    });
    connect(dbgProjectDocRev, &QAbstractItemView::doubleClicked, this, [this] {
        if (actRevView->isEnabled())
            actRevView->trigger();
    });
    loadDocs();
    UpdateControls();
}

// The object name given here is the key by which action() finds the button later, so it has to
// match exactly, capitals included, as in "actDOcNewVer".
QAction* TfrmProjectDocs::addAction(
    const char* name, const QString& caption, const QString& hint, void (TfrmProjectDocs::*run)())
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, run);
    return a;
}

// Gives null when no action has that name.
QAction* TfrmProjectDocs::action(const QString& name) const
{
    return findChild<QAction*>(name);
}

// Takes effect for tabs already open too, from their next question on.
void TfrmProjectDocs::setAsk(Ask a)
{
    ask() = std::move(a);
}

// Both prompts return an empty string when the user cancels, and the callers stop on it without a
// message.
TfrmProjectDocs::Ask TfrmProjectDocs::systemAsk()
{
    Ask a;
    a.documentName = [](QWidget* owner) {
        TdlgProjectDocs dialog(owner);
        return dialog.exec() == QDialog::Accepted ? dialog.documentName() : QString();
    };
    a.file = [](QWidget* owner, const QString& filterName, const QString& mask) {
        QFileDialog dialog(owner, u"Vložit soubor"_s);
        dialog.setObjectName(u"odlgDoc"_s);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, u"Vložit dokument"_s);
        // Both values are put in by one arg call, so a percent sign in the first is not taken for
        // a placeholder. For extension PDF the filter reads "PDF (*.PDF)".
        dialog.setNameFilter(u"%1 (%2)"_s.arg(filterName, mask));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
            ? dialog.selectedFiles().first()
            : QString();
    };
    return a;
}

void TfrmProjectDocs::ReloadData()
{
    loadDocs();
    UpdateControls();
}

// Looks up the folder again on each load, then lists its documents. The first one ends up current,
// so callers that want another row must move there afterwards.
void TfrmProjectDocs::loadDocs()
{
    mdProjectDocs->disableControls();
    // The table and the folder are reset before the server is asked, so a failed call leaves an
    // empty list and not the rows of an earlier load.
    mdProjectDocs->clear();
    m_folder = 0;
    registers::guarded(m_app, this, u"loadDocs"_s, [&] {
        TConnectionBracket bracket(m_app);
        const platform::ResultTable version = TdsnProjectClient(bracket.channel()).getRecordVer(IDVersion());
        m_folder = answers::versionFolder.first(version, u"ID_DMS"_s).toLongLong();
        // A version without a folder shows no documents.
        if (m_folder > 0)
            mdProjectDocs->appendFrom(
                liveDocuments(TdsnProjectDocsClient(bracket.channel()).getListDocs(m_folder, u"DEFAULT"_s)));
        mdProjectDocs->first();
    });
    // Pairs with disableControls at the top; an early return added in between would leave the grid
    // switched off.
    mdProjectDocs->enableControls();
}

void TfrmProjectDocs::loadRev()
{
    // Emptied before the row check, so without a current document no old revisions stay behind.
    mdProjectDocRev->clear();
    if (!hasCurrentRow(*mdProjectDocs))
        return;
    registers::guarded(m_app, this, u"loadRev"_s, [&] {
        TConnectionBracket bracket(m_app);
        mdProjectDocRev->appendFrom(
            TdsnProjectDocsClient(bracket.channel())
                .getAllRevisions(mdProjectDocs->value(u"ID"_s).toLongLong(), u"DEFAULT"_s));
        mdProjectDocRev->first();
    });
}

void TfrmProjectDocs::UpdateControls()
{
    const bool row = hasCurrentRow(*mdProjectDocs);
    // The identity must be above 0 because a missing creator id also converts to 0, and the two
    // would otherwise match.
    const bool own = row && m_app.Identity() > 0
        && mdProjectDocs->value(u"CREATED_BY_ID"_s).toLongLong() == m_app.Identity();
    // A new document needs no current row, so this holds on an empty list too.
    const bool uploads = Editable() && (CanEditProject() || CanEditProjectDoc() || InProjectTeam());
    // Deleting or adding a version needs a live document. A team member without an edit right may
    // change only his own: with identity 7 he may change a document created by 7, but not one
    // created by 9.
    const bool changes = Editable() && row && mdProjectDocs->value(u"DELETED_FLAG"_s).toString() == u"N"_s
        && (CanEditProject() || CanEditProjectDoc() || (InProjectTeam() && own));
    actDocNew->setEnabled(uploads);
    actDOcNewVer->setEnabled(changes);
    actDocDel->setEnabled(changes);
    // Nothing to show on an empty list.
    actDocView->setEnabled(row);
    actDocRev->setEnabled(true);
    actRevView->setEnabled(hasCurrentRow(*mdProjectDocRev));
}

void TfrmProjectDocs::upload(const DocumentUpload& what, const QString& operation)
{
    registers::guarded(m_app, this, operation, [&] {
        try {
            TConnectionBracket bracket(m_app);
            uploadDocument(bracket.channel(), what);
        } catch (const ecodocs::FileError& e) {
            // A file that cannot be read is the user's to know about.
            platform::MessageBoxes::error(QString::fromUtf8(e.what()));
            // Thrown on so that guarded learns of the failure as well; without it the operation
            // would count as done.
            throw;
        }
    });
}

void TfrmProjectDocs::actDocNewExecute()
{
    // The name is asked first and the file second; cancelling either one sends nothing.
    const QString name = ask().documentName(this);
    if (name.isEmpty())
        return;
    const QString path = ask().file(this, u"Všechny soubory"_s, u"*"_s);
    if (path.isEmpty())
        return;
    // The 0 stands for the document id and makes uploadDocument add a new document.
    upload({ IDVersion(), m_folder, 0, name, path }, u"actDocNewExecute"_s);
    loadDocs();
    // The upload gives back no id, so the new row is looked for by the name just entered.
    mdProjectDocs->locate(u"DISPLAY_NAME"_s, { name });
    UpdateControls();
}

void TfrmProjectDocs::actDocNewVerExecute()
{
    if (!hasCurrentRow(*mdProjectDocs))
        return;
    // Id and extension are taken before the upload, because loadDocs empties the table they come
    // from.
    const qint64 id = mdProjectDocs->value(u"ID"_s).toLongLong();
    const QString extension = mdProjectDocs->value(u"EXTENSION"_s).toString().trimmed().toUpper();
    const QString path = ask().file(this, extension, u"*."_s + extension);
    if (path.isEmpty())
        return;
    // The dialog's filter does not bind the user, who can still type another name, so the
    // extension is checked again. Both sides are in capitals: "plan.pdf" fits a document stored as
    // "pdf", "plan.docx" does not.
    if (uploadExtension(path).trimmed() != extension) {
        platform::MessageBoxes::warning(m_app.getMess(u"frmProjectDocs\\Invalid_extension"_s));
        return;
    }
    // The revision names its document by id: display names repeat.
    upload({ IDVersion(), m_folder, id, mdProjectDocs->value(u"DISPLAY_NAME"_s).toString(), path },
        u"actDOcNewVerExecute"_s);
    loadDocs();
    // Returns to the same document, since loadDocs has moved to the first row.
    mdProjectDocs->locate(u"ID"_s, { id });
    UpdateControls();
}

void TfrmProjectDocs::actDocDelExecute()
{
    if (!hasCurrentRow(*mdProjectDocs))
        return;
    if (platform::MessageBoxes::questionYesNo(m_app.getMess(u"frmProjectDocs\\Delete_Doc"_s))
        != platform::MessageBoxes::Yes)
        return;
    // Remembered now, because the reload moves to the first row.
    const int at = mdProjectDocs->recNo();
    const bool done = registers::guarded(m_app, this, u"actDocDelExecute"_s, [&] {
        TConnectionBracket bracket(m_app);
        TdsnProjectDocsClient(bracket.channel())
            .delDoc(mdProjectDocs->value(u"ID"_s).toLongLong(), u"DEFAULT"_s);
    });
    // After a failure the list and the current row stay as they were.
    if (done) {
        loadDocs();
        // Moves to the row above the deleted one: from row 4 to row 3. When row 1 was deleted, the
        // first row is already current after the reload.
        if (at >= 2)
            mdProjectDocs->setRecNo(at - 1);
    }
    UpdateControls();
}

// The REVISION of a document row says which of its revisions is opened.
void TfrmProjectDocs::actDocViewExecute()
{
    if (hasCurrentRow(*mdProjectDocs))
        PreviewDoc(mdProjectDocs->value(u"REVISION"_s).toLongLong());
}

void TfrmProjectDocs::actDocRevExecute()
{
    loadRev();
    UpdateControls();
}

void TfrmProjectDocs::actRevViewExecute()
{
    // The revision number comes from the lower table, while PreviewDoc takes the document from the
    // upper one. They fit together because moving in the upper table empties the lower one.
    if (hasCurrentRow(*mdProjectDocRev))
        PreviewDoc(mdProjectDocRev->value(u"REVISION"_s).toLongLong());
}

// Hands previewDocument the name, the extension and a function that fetches the content, so the
// download happens only when that function is called. The function refers to local variables and
// must not be kept after this method returns.
void TfrmProjectDocs::PreviewDoc(qint64 Revision)
{
    if (!hasCurrentRow(*mdProjectDocs))
        return;
    const qint64 document = mdProjectDocs->value(u"ID"_s).toLongLong();
    previewDocument(m_app, this, mdProjectDocs->value(u"DISPLAY_NAME"_s).toString(),
        mdProjectDocs->value(u"EXTENSION"_s).toString(), Revision, [&] {
            TConnectionBracket bracket(m_app);
            return TdsnProjectDocsClient(bracket.channel()).getContent(document, Revision);
        });
    UpdateControls();
}
