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
        std::function<QString(const QString& proposedName)> chooseSaveFile; // empty when cancelled
        std::function<void(const QString& path)> openFile;
    };

    // The caller keeps the table; the exporter only reads it.
    TfrmXLSReport(QObject* Owner, platform::DataSet* DataSet);

    // FileName is the list's descriptive name, proposed in the save dialog. Throws EXLSWriteError.
    void Execute(const QString& FileName, const QString& ProjectID, const QString& ProjectName);
    void Execute();

    // The open-or-save flow of every spreadsheet export: asks the question, then `write` writes
    // a fresh file of the private temporary folder that is opened, or the file the user chose.
    static void exportFile(const QString& FileName, const std::function<void(const QString& path)>& write);

    // The same flow for a report grid; a file that could not be written is logged under
    // `logName` of `owner` and shown, never taken for a success.
    static void exportSheet(QObject* owner, const QString& logName, const QString& FileName,
        const platform::Sheet& sheet, const platform::SheetXlsxOptions& options = {});

    static void setDesktop(Desktop desktop);
    static Desktop systemDesktop();

private:
    void write(const QString& path, const QString& ProjectID, const QString& ProjectName) const;

    QPointer<platform::DataSet> m_dataSet;
};
