#pragma once

#include <QObject>

class TdmAppSession;

// The de minimis spreadsheet of the projects the project list shows: read, laid out and
// opened or saved. Never shown; executed once and freed by its caller.
class TfrmXLSRepDemini : public QObject {
    Q_OBJECT
public:
    TfrmXLSRepDemini(TdmAppSession& app, QObject* Owner);
    void Execute();

private:
    TdmAppSession& m_app;
};
