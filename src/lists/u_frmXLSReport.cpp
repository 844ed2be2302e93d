#include "lists/u_frmXLSReport.h"

#include "app/u_dmApp.h"
#include "lists/u_XLSGridWriter.h"
#include "platform/MessageBoxes.h"
#include "platform/TempFolder.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

TfrmXLSReport::Desktop& desktop()
{
    static TfrmXLSReport::Desktop d = TfrmXLSReport::systemDesktop();
    return d;
}

// The list's name becomes part of a file name: keep it to plain characters.
QString safeBaseName(const QString& name)
{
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
    desktop() = std::move(d);
}

TfrmXLSReport::Desktop TfrmXLSReport::systemDesktop()
{
    Desktop d;
    d.chooseSaveFile = [](const QString& proposedName) {
        QFileDialog dialog(nullptr, u"Uložit do souboru"_s, proposedName, u"Excel (*.xlsx)"_s);
        dialog.setObjectName(u"mdlgFileXLS"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"xlsx"_s);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
            ? dialog.selectedFiles().first()
            : QString();
    };
    d.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return d;
}

void TfrmXLSReport::Execute()
{
    Execute(QString(), QString(), QString());
}

void TfrmXLSReport::Execute(const QString& FileName, const QString& ProjectID, const QString& ProjectName)
{
    exportFile(FileName, [&](const QString& path) { write(path, ProjectID, ProjectName); });
}

void TfrmXLSReport::exportFile(const QString& FileName, const std::function<void(const QString& path)>& write)
{
    const int answer = platform::MessageBoxes::fileOperation(appText(u"dmApp\\File_Operation"_s));
    if (answer == platform::MessageBoxes::Open) {
        const QString dir = platform::privateTempDir();
        if (dir.isEmpty())
            throw EXLSWriteError("no private temporary folder");
        QTemporaryFile file(dir + safeBaseName(FileName) + u"-XXXXXX.xlsx"_s);
        file.setAutoRemove(false);
        if (!file.open())
            throw EXLSWriteError(u"%1: %2"_s.arg(file.fileTemplate(), file.errorString()).toStdString());
        const QString path = file.fileName();
        file.close();
        write(path);
        desktop().openFile(path);
    } else if (answer == platform::MessageBoxes::Save) {
        const QString path = desktop().chooseSaveFile(safeBaseName(FileName) + u".xlsx"_s);
        if (!path.isEmpty())
            write(path);
    }
}

void TfrmXLSReport::exportSheet(QObject* owner, const QString& logName, const QString& FileName,
    const platform::Sheet& sheet, const platform::SheetXlsxOptions& options)
{
    try {
        exportFile(FileName, [&](const QString& path) {
            platform::writeSheetXlsx(sheet, path, platform::privateTempDir(), options);
        });
    } catch (const std::exception& e) {
        if (dmApp)
            dmApp->AddToLogError(owner, logName, QString::fromUtf8(e.what()));
        platform::MessageBoxes::error(QString::fromUtf8(e.what()));
    }
}

void TfrmXLSReport::write(const QString& path, const QString& ProjectID, const QString& ProjectName) const
{
    if (!m_dataSet)
        throw EXLSWriteError("the list to export is gone");
    const TXLSFooter footer { ProjectID, ProjectName, appText(u"dmApp\\ProjectID"_s) + u':',
        appText(u"dmApp\\ProjectName"_s) + u':' };
    writeGridSheet(*m_dataSet, path, footer, platform::privateTempDir());
}
