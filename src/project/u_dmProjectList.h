#pragma once

#include <QObject>

class TdmAppSession;
namespace platform {
class DataSet;
}

// The project card's data: the project, the version, and the user's own rows in the version's
// team and among its editors, from which the card computes the user's rights.
class TdmProjectList : public QObject {
    Q_OBJECT
public:
    TdmProjectList(TdmAppSession& app, QObject* owner, qint64 ID, qint64 IDVer);

    // The load inside one connection bracket; reports its own failures.
    void initModule();
    // Sends the team's and editors' filters, refreshes the code lists the tabs show and reads the
    // four tables. A failure empties the project and the version, is shown or logged, and ends
    // here.
    void loadData();

    platform::DataSet* const mdProject;
    platform::DataSet* const mdVersion;
    platform::DataSet* const mdTeam;
    platform::DataSet* const mdEditor;

private:
    TdmAppSession& m_app;
    const qint64 m_iID;
    const qint64 m_iIDVer;
};
