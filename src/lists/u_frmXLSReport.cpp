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

namespace {

TfrmXLSReport::Desktop& desktop()
{
    static TfrmXLSReport::Desktop d = TfrmXLSReport::systemDesktop();
    return d;
}

QString text(const QString& key)
{
    return dmApp ? dmApp->getMess(key) : QStringLiteral("Text not found");
}

// The list's name becomes part of a file name: keep it to plain characters.
QString safeBaseName(const QString& name)
{
    QString base = name;
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return base.isEmpty() ? QStringLiteral("Export") : base.left(60);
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
        QFileDialog dialog(nullptr, QStringLiteral("Uložit do souboru"), proposedName, QStringLiteral("Excel (*.xlsx)"));
        dialog.setObjectName(QStringLiteral("mdlgFileXLS"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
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
    const int answer = platform::MessageBoxes::fileOperation(text(QStringLiteral("dmApp\\File_Operation")));
    if (answer == platform::MessageBoxes::Open) {
        const QString dir = platform::privateTempDir();
        if (dir.isEmpty())
            throw EXLSWriteError("no private temporary folder");
        QTemporaryFile file(dir + safeBaseName(FileName) + QStringLiteral("-XXXXXX.xlsx"));
        file.setAutoRemove(false);
        if (!file.open())
            throw EXLSWriteError(QStringLiteral("%1: %2").arg(file.fileTemplate(), file.errorString()).toStdString());
        const QString path = file.fileName();
        file.close();
        write(path, ProjectID, ProjectName);
        desktop().openFile(path);
    } else if (answer == platform::MessageBoxes::Save) {
        const QString path = desktop().chooseSaveFile(safeBaseName(FileName) + QStringLiteral(".xlsx"));
        if (!path.isEmpty())
            write(path, ProjectID, ProjectName);
    }
}

void TfrmXLSReport::write(const QString& path, const QString& ProjectID, const QString& ProjectName) const
{
    if (!m_dataSet)
        throw EXLSWriteError("the list to export is gone");
    const TXLSFooter footer{ ProjectID, ProjectName, text(QStringLiteral("dmApp\\ProjectID")) + u':',
                             text(QStringLiteral("dmApp\\ProjectName")) + u':' };
    writeGridSheet(*m_dataSet, path, footer, platform::privateTempDir());
}
