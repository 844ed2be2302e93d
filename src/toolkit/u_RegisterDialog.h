#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <map>

// What the list needs of an edit dialog: the generic one, or one a register supplies itself
// (its declaration's `dialog`). A dialog lives for one New or Edit run, across its retries.
class TRegisterDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // New record only: the version it belongs to (tabs) and the list's key (project, version or
    // master row; -1 without).
    virtual void InitRecord(qint64 _iIDVer) = 0;
    // Reads the record; a failure keeps the new-record values and saving disabled.
    virtual void LoadRecord(qint64 _iID) = 0;
    virtual void UpdateControls() = 0;
    // Writes the record: the server's position. Failures reach the caller.
    virtual qint64 SaveRecord(bool _bGetPosition) = 0;
    // Checks the input before a save; false shows why, puts the cursor there and keeps the dialog.
    virtual bool ValidateRecord() { return true; }

    // Gives a field another label (the contract look); a dialog without labels by column ignores it.
    virtual void relabel(const QString& column, const QString& label)
    {
        Q_UNUSED(column);
        Q_UNUSED(label);
    }

    qint64 scopeKey = -1;
    // The store the save writes on; the register's list store when empty.
    QString store;
    // A new record's values from the list's search panel, by column.
    std::map<QString, QVariant> newValues;
};
