#pragma once

#include "toolkit/u_RegisterDecl.h"
#include "toolkit/u_RegisterDialog.h"

#include <functional>
#include <vector>

class QPushButton;
class TdmAppSession;
namespace platform {
class DataSet;
}

// The generic edit dialog of a register: one row of the record's columns, one control per declared
// field, bound once for loading, saving, change and the required check. "Uložit" is enabled only
// while every required field is filled and the record could be read.
class TdlgRegister : public TRegisterDialog {
    Q_OBJECT
public:
    TdlgRegister(const registers::Declaration& declaration, TdmAppSession& app, QWidget* owner);
    ~TdlgRegister() override;

    // Puts the version into ID_VER; with a new-record call, first reads the server's new values.
    void InitRecord(qint64 _iIDVer) override;
    void LoadRecord(qint64 _iID) override;
    void UpdateControls() override;
    // Add when the row's ID is 0 or less, else update. An answer without its record is a failure.
    qint64 SaveRecord(bool _bGetPosition) override;
    bool ValidateRecord() override;
    void relabel(const QString& column, const QString& label) override;

    platform::DataSet* mdData() const { return m_mdData; }
    // The id the last save wrote (the server's answer); 0 before.
    qint64 savedId() const { return m_savedId; }
    QPushButton* btnOk() const { return m_btnOk; }
    // The field's control (for a button edit or a radio group, their frame).
    QWidget* control(const QString& column) const;

protected:
    // The controls' values into the row.
    void readControls();
    // The record the save sends, from the row as the controls last left it.
    std::unique_ptr<wire::Record> recordFromRow() const;

private:
    struct Binding {
        const registers::Field* field;
        QWidget* widget;
        std::function<QVariant()> read; // none: the control is not read back
        std::function<void(const QVariant&)> show;
    };
    Binding bind(const registers::Field& field);
    Binding bindLookup(const registers::Field& field);
    Binding bindButton(const registers::Field& field);
    void showRow();
    bool filled(const Binding& binding) const;
    void setNewRecordValues();
    void changeRow(const std::function<bool(platform::DataSet& row)>& change);
    void placeFocus();

    const registers::Declaration& m_decl;
    TdmAppSession& m_app;
    platform::DataSet* const m_mdData;
    std::vector<Binding> m_bindings;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnStorno = nullptr;
    bool _bEnableEdit = true;
    qint64 m_savedId = 0;
};
