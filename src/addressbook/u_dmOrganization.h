#pragma once

#include "platform/DataSet.h"

#include <QObject>

class TdmAppSession;

// The organization tree's data module: the detail of the selected subject, archive and renew,
// and the name of a subject's organization. The tree itself is the code-list cache's list.
class TdmOrganization : public QObject {
    Q_OBJECT
public:
    explicit TdmOrganization(TdmAppSession& app, QObject* owner = nullptr);

    platform::DataSet* mdOrganization() const { return m_mdOrganization; }

    // Loads the legal forms and the subjects into the cache; reports its own failures.
    void initModule();
    // The subject's detail into mdOrganization (emptied first). Raises.
    void LoadOrganization(qint64 ID);
    // Archive and renew; the subject's id as the server answers it. Raise.
    qint64 delOrg(qint64 ID);
    qint64 undelOrg(qint64 ID);
    // The name of the organization at or above the subject; empty when there is none. Raises.
    QString getParentOrgName(qint64 ID);

    static std::vector<platform::Column> detailColumns();

private:
    qint64 write(bool renew, qint64 ID);

    TdmAppSession& m_app;
    platform::DataSet* const m_mdOrganization;
};
