/*
 * Exports a list or a report grid to an xlsx file, which is either opened at once from a temporary
 * folder or saved where the user chooses. Execute and exportSheet both go through exportFile,
 * which settles the path and then calls the writer it was given. The save dialog and the opening
 * of files come from one shared Desktop that setDesktop can replace. exportFile itself catches
 * nothing: Execute handles only write failures, while exportSheet handles every standard
 * exception.
 */
#include "lists/u_frmXLSReport.h"

#include "app/u_WriteFailure.h"
#include "app/u_dmApp.h"
#include "lists/u_XLSGridWriter.h"
#include "platform/MessageBoxes.h"
#include "platform/TempFolder.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Built from systemDesktop on first use and returned by reference, so what setDesktop assigns
// stays in force for every later export until it is set again.
TfrmXLSReport::Desktop& xlsDesktop()
{
    static TfrmXLSReport::Desktop d = TfrmXLSReport::systemDesktop();
    return d;
}

// The list's name becomes part of a file name: keep it to plain characters.
QString safeBaseName(const QString& name)
{
    // Each character outside the set becomes one underscore, path separators included: "List 1/2"
    // gives "List_1_2". An empty name becomes "Export", and the result is cut to 60 characters.
    QString base = name;
    base.replace(QRegularExpression(u"[^A-Za-z0-9_-]"_s), u"_"_s);
    return base.isEmpty() ? u"Export"_s : base.left(60);
}

} // namespace

TfrmXLSReport::TfrmXLSReport(QObject* Owner, platform::DataSet* DataSet)
    : QObject(Owner)
    , m_dataSet(DataSet)
{
}

void TfrmXLSReport::setDesktop(Desktop d)
{
    xlsDesktop() = std::move(d);
}

TfrmXLSReport::Desktop TfrmXLSReport::systemDesktop()
{
    Desktop d;
    d.chooseSaveFile = [](const QString& proposedName, bool dialogAsks) {
        QFileDialog dialog(nullptr, u"Uložit do souboru"_s, proposedName, u"Excel (*.xlsx)"_s);
        dialog.setObjectName(u"mdlgFileXLS"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The window's own question, when it has one, replaces the dialog's.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !dialogAsks);
        dialog.setDefaultSuffix(u"xlsx"_s);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
            ? dialog.selectedFiles().first()
            : QString();
    };
    d.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return d;
}

// With an empty name the proposed file is "Export.xlsx".
void TfrmXLSReport::Execute()
{
    Execute(QString(), QString(), QString());
}

// Only FileWriteError ends here. Anything else, such as the logic_error from write when the table
// is gone, passes on to the caller.
void TfrmXLSReport::Execute(const QString& FileName, const QString& ProjectID, const QString& ProjectName)
{
    try {
        exportFile(FileName, [&](const QString& path) { write(path, ProjectID, ProjectName); });
    } catch (const platform::FileWriteError& e) {
        // Told and logged here, once: the caller's own handler would log it again.
        showWriteFailure(this, u"Execute"_s, e);
    }
}

QString TfrmXLSReport::overwriteQuestion()
{
    return u"Soubor %1 již existuje\r\r\nChcete ho přepsat ?"_s;
}

QString TfrmXLSReport::shortOverwriteQuestion()
{
    return u"Soubor %1 existuje. Přepsat ?"_s;
}

// Any answer other than Open or Save returns without writing.
void TfrmXLSReport::exportFile(
    const QString& FileName, const std::function<void(const QString& path)>& write, const QString& overwrite)
{
    const int answer = platform::MessageBoxes::fileOperation(appText(u"dmApp\\File_Operation"_s));
    if (answer == platform::MessageBoxes::Open) {
        // The file name is appended directly, so the folder must already end with a separator.
        const QString dir = platform::privateTempDir();
        if (dir.isEmpty())
            throw platform::FileWriteError(safeBaseName(FileName) + u".xlsx"_s, platform::WriteCause::Unknown,
                u"no private temporary folder"_s);
        // The name is taken here; the writer replaces the empty file whole, and a failed write
        // removes it with the object.
        QTemporaryFile file(dir + safeBaseName(FileName) + u"-XXXXXX.xlsx"_s);
        // Cleared first so that an old error code is not taken for the cause of a failed open.
        errno = 0;
        if (!file.open()) {
            // Kept at once, because the calls that build the error below may change errno.
            const int saved = errno;
            platform::throwWriteError(file.fileTemplate(), saved, file.errorString());
        }
        // The XXXXXX part is filled in by open, so the final name can be read only after it. The
        // close releases the handle before the writer replaces the file; the file itself stays
        // until the object is destroyed.
        const QString path = file.fileName();
        file.close();
        write(path);
        // Reached only when the write succeeded. From here the file must outlive this object,
        // since another program is about to open it.
        file.setAutoRemove(false);
        xlsDesktop().openFile(path);
    } else if (answer == platform::MessageBoxes::Save) {
        // Without an overwrite question the dialog is told to ask its own; with one it stays
        // silent and the check below asks, so the user is asked once.
        const QString path
            = xlsDesktop().chooseSaveFile(safeBaseName(FileName) + u".xlsx"_s, overwrite.isEmpty());
        if (path.isEmpty())
            return;
        if (!overwrite.isEmpty() && QFileInfo::exists(path)
            && platform::MessageBoxes::questionYesNo(overwrite.arg(path)) != platform::MessageBoxes::Yes)
            return;
        write(path);
    }
}

// Returns normally even after a failure, so the caller learns nothing of the outcome. Write
// failures are shown through showWriteFailure; other standard exceptions go to logCaught.
void TfrmXLSReport::exportSheet(QObject* owner, const QString& logName, const QString& FileName,
    const platform::Sheet& sheet, const platform::SheetXlsxOptions& options, const QString& overwrite)
{
    try {
        exportFile(
            FileName,
            [&](const QString& path) {
                platform::writeSheetXlsx(sheet, path, platform::privateTempDir(), options);
            },
            overwrite);
    } catch (const platform::FileWriteError& e) {
        showWriteFailure(owner, logName, e);
    } catch (const std::exception&) {
        logCaught(owner, logName);
    }
}

void TfrmXLSReport::write(const QString& path, const QString& ProjectID, const QString& ProjectName) const
{
    // The pointer turns null by itself when the table is destroyed, so a list closed before the
    // export is caught here and not read.
    if (!m_dataSet)
        throw std::logic_error("the list to export is gone");
    const TXLSFooter footer { ProjectID, ProjectName, appText(u"dmApp\\ProjectID"_s) + u':',
        appText(u"dmApp\\ProjectName"_s) + u':' };
    writeGridSheet(*m_dataSet, path, footer, platform::privateTempDir());
}
