#pragma once

#include <QObject>

class TdmAppSession;
namespace platform {
class DataSet;
}

// The detail tab's data: the version with its project, and the writes on them (archive, renew,
// state change), each answering the project's position, which the tab does not use.
class TdmProjectView : public QObject {
    Q_OBJECT
public:
    TdmProjectView(TdmAppSession& app, QObject* owner, qint64 ID, qint64 IDVer);

    // The load inside a connection bracket; reports its own failures.
    void initModule();
    // Reads the version; a failure empties the table and is shown or logged. The state's name
    // goes into STATE_NAME, a single blank when the state is not in the code list.
    void loadData();
    // Raise.
    qint64 delProject(qint64 ID);
    qint64 undelProject(qint64 ID);
    qint64 changeState(qint64 State, qint64 IDVer);

    platform::DataSet* const mdProjectInit;

private:
    qint64 archive(qint64 ID, bool renew);

    TdmAppSession& m_app;
    const qint64 m_iID;
    const qint64 m_iIDVer;
};

// The name of a project state in the code-list cache; a single blank when it is not there.
QString projectStateName(qint64 state);
