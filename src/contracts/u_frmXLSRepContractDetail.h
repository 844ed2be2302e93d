#pragma once

#include "contracts/u_ContractSheet.h"

#include <QObject>

class TdmAppSession;

namespace platform {
class ServerChannel;
}

// The overview's data of a contract version over an open connection, read through the report's
// own store so that the open tabs keep their filters. Throws the server's error; a version the
// server does not find is a failure of its own, told in Czech.
TContractSheetData readContractSheet(platform::ServerChannel& channel, qint64 ID, qint64 IDVer);

// The overview spreadsheet of a contract version: its head, its parties and its obligations
// with their obliged subjects, read, laid out and opened or saved. Never shown; executed once
// and freed by its caller.
class TfrmXLSRepContractDetail : public QObject {
    Q_OBJECT
public:
    // `bondStates`: the obligation states' code list; null takes the code-list cache's.
    TfrmXLSRepContractDetail(
        TdmAppSession& app, QObject* Owner, const platform::DataSet* bondStates = nullptr);
    // Reports its own failures; a failure writes no file.
    void Execute(qint64 _iID, qint64 _iIDVer);

private:
    TdmAppSession& m_app;
    const platform::DataSet* const m_bondStates;
};
