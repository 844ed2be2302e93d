#pragma once

#include "platform/DataSet.h"
#include "platform/SheetXlsx.h"

#include <QObject>
#include <QPointer>
#include <functional>

// The shared exporter of a list: asks whether to open or save, writes the list's table as a
// spreadsheet (with the project's number and name under the rows) and opens it in the
// spreadsheet program or saves it where the user chooses. Never shown; executed once and freed.
class TfrmXLSReport : public QObject {
    Q_OBJECT
public:
    // How the exporter reaches the desktop; tests put their own in.
    struct Desktop {
        // Empty when cancelled; `dialogAsks`: the dialog asks before it names an existing file.
        std::function<QString(const QString& proposedName, bool dialogAsks)> chooseSaveFile;
        std::function<void(const QString& path)> openFile;
    };

    // The caller keeps the table; the exporter only reads it.
    TfrmXLSReport(QObject* Owner, platform::DataSet* DataSet);

    // FileName is the list's descriptive name, proposed in the save dialog. A file that cannot be
    // written is shown and logged (showWriteFailure) here and nowhere else.
    void Execute(const QString& FileName, const QString& ProjectID, const QString& ProjectName);
    void Execute();

    // The open-or-save flow of every spreadsheet export: asks the question, then `write` writes
    // a fresh file of the private temporary folder that is opened, or the file the user chose.
    // A chosen file that exists is replaced only after the question `overwrite` (%1 the file)
    // is answered Yes; without a question the save dialog asks its own.
    static void exportFile(const QString& FileName, const std::function<void(const QString& path)>& write,
        const QString& overwrite = {});

    // The same flow for a report grid; a file that could not be written is logged under
    // `logName` of `owner` and shown, never taken for a success.
    static void exportSheet(QObject* owner, const QString& logName, const QString& FileName,
        const platform::Sheet& sheet, const platform::SheetXlsxOptions& options = {},
        const QString& overwrite = {});

    // The report grids' questions before a file is replaced (%1 the file).
    static QString overwriteQuestion();
    static QString shortOverwriteQuestion();

    static void setDesktop(Desktop desktop);
    static Desktop systemDesktop();

private:
    void write(const QString& path, const QString& ProjectID, const QString& ProjectName) const;

    QPointer<platform::DataSet> m_dataSet;
};
