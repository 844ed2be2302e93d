#pragma once

#include "registers/u_RegisterDecl.h"

#include <QDialog>
#include <functional>
#include <vector>

class QPushButton;
class TdmAppSession;
namespace platform {
class DataSet;
}

// The edit dialog of a register: one row of the record's columns, one control per declared
// field, bound once for loading, saving, change and the required check. "Uložit" is enabled only
// while every required field is filled and the record could be read.
class TdlgRegister : public QDialog {
    Q_OBJECT
public:
    TdlgRegister(const registers::Declaration& declaration, TdmAppSession& app, QWidget* owner);
    ~TdlgRegister() override;

    // Tabs, for a new record only: the version the record belongs to.
    void InitRecord(qint64 _iIDVer);
    // Reads the record; a failure keeps the new-record values and "Uložit" disabled.
    void LoadRecord(qint64 _iID);
    void UpdateControls();
    // Writes the record (add when its ID is 0 or less, else update): the server's position.
    // Failures reach the caller.
    qint64 SaveRecord(bool _bGetPosition);

    platform::DataSet* mdData() const { return m_mdData; }
    QPushButton* btnOk() const { return m_btnOk; }
    QWidget* control(const QString& column) const;

private:
    struct Binding {
        const registers::Field* field;
        QWidget* widget;
        std::function<QVariant()> read;
        std::function<void(const QVariant&)> show;
    };
    Binding bind(const registers::Field& field);
    void showRow();
    void readControls();
    bool filled(const Binding& binding) const;
    void setLookupFilters(bool on);

    const registers::Declaration& m_decl;
    TdmAppSession& m_app;
    platform::DataSet* const m_mdData;
    QPushButton* const m_btnOk;
    QPushButton* const m_btnStorno;
    std::vector<Binding> m_bindings;
    bool _bEnableEdit = true;
};
