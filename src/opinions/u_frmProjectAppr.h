#pragma once

#include "toolkit/u_frmRegister.h"

namespace platform {
class DataGrid;
class DataSet;
} // namespace platform

namespace registers {
// The opinions of a project version: kinds of the catalogue attached for a phase and issued by
// their authorized persons.
const Declaration& projectAppr();
} // namespace registers

// The card's tab "Stanoviska". Opinions are added through the catalogue's picker; a double click
// shows under the list who may issue the current one.
class TfrmProjectAppr : public TRegisterTab {
    Q_OBJECT
public:
    TfrmProjectAppr(TdmAppSession& app, QWidget* Owner, qint64 ID, qint64 IDVer);

    // Reads the authorized persons of the current row's kind into mdApprPerson.
    void loadApprPerson();
    platform::DataSet* mdApprPerson() const { return m_persons; }
    platform::DataGrid* personsGrid() const { return m_personsGrid; }

private:
    void doubleClicked();
    void scrolled();

    platform::DataSet* const m_persons;
    platform::DataGrid* const m_personsGrid;
};
