#pragma once

#include "app/u_ProjectRights.h"

#include <QString>
#include <QWidget>
#include <array>
#include <stdexcept>

// Calling an operation that the base form only declares.
class AbstractCallError : public std::logic_error {
public:
    explicit AbstractCallError(const char* operation);
};

// The base of the project card and of every tab form on it: created for one project and one of
// its versions, it carries the project's state, type, number and name and the user's rights on
// the project. Every property change re-evaluates the form's controls.
class TProjectDetailForm : public QWidget {
    Q_OBJECT
public:
    using Flag = ProjectFlag;

    TProjectDetailForm(QWidget* owner, qint64 ID, qint64 IDVer);

    // Reload the form's data from the server, keeping the user's position where possible.
    virtual void ReloadData() = 0;
    // Re-evaluate the enabled state of every action from the properties and the current rows.
    virtual void UpdateControls() = 0;

    qint64 IDProject() const { return _iIDProject; }
    qint64 IDVersion() const { return _iIDVersion; }

    bool flag(Flag which) const { return _flags[static_cast<size_t>(which)]; }
    void setFlag(Flag which, bool value);

#define KORMID_PROJECT_FLAG(Name)                                                                            \
    bool Name() const                                                                                        \
    {                                                                                                        \
        return flag(Flag::Name);                                                                             \
    }                                                                                                        \
    void set##Name(bool value)                                                                               \
    {                                                                                                        \
        setFlag(Flag::Name, value);                                                                          \
    }
    KORMID_PROJECT_FLAG(Editable)
    KORMID_PROJECT_FLAG(DeMinimsEnable)
    KORMID_PROJECT_FLAG(CanEditProject)
    KORMID_PROJECT_FLAG(CanEditProjectTeam)
    KORMID_PROJECT_FLAG(CanEditProjectIndicator)
    KORMID_PROJECT_FLAG(CanEditProjectDecision)
    KORMID_PROJECT_FLAG(InProjectTeam)
    KORMID_PROJECT_FLAG(IsEditor)
    KORMID_PROJECT_FLAG(CanEditProjectAppr)
    KORMID_PROJECT_FLAG(CanEditProjectDeMinimis)
    KORMID_PROJECT_FLAG(CanEditProjectOrg)
    KORMID_PROJECT_FLAG(CanEditProjectPlan)
    KORMID_PROJECT_FLAG(CanEditProjectTimeSheet)
    KORMID_PROJECT_FLAG(CanEditProjectBill)
    KORMID_PROJECT_FLAG(CanEditProjectCost)
    KORMID_PROJECT_FLAG(CanEditProjectTask)
    KORMID_PROJECT_FLAG(CanEditProjectDoc)
    KORMID_PROJECT_FLAG(CanEditProjectEconomy)
    KORMID_PROJECT_FLAG(CanViewProjectEconomy)
    KORMID_PROJECT_FLAG(CanEditProjectIncident)
    KORMID_PROJECT_FLAG(CanEditProjectSheet)
#undef KORMID_PROJECT_FLAG

    qint64 ProjectState() const
    {
        return _iProjectState;
    }
    void setProjectState(qint64 value);
    qint64 ProjectType() const
    {
        return _iProjectType;
    }
    void setProjectType(qint64 value);
    QString ProjectID() const
    {
        return _sProjectID;
    }
    void setProjectID(const QString& value);
    QString ProjectName() const
    {
        return _sProjectName;
    }
    void setProjectName(const QString& value);
    // What rules read of the card.
    ProjectRights rights() const
    {
        return { _flags, _iProjectState, _iProjectType };
    }

protected:
    const qint64 _iIDProject;
    const qint64 _iIDVersion;
    std::array<bool, static_cast<size_t>(Flag::Count)> _flags {};
    qint64 _iProjectState = -1; // 10, 20, 30 or 40 once known
    qint64 _iProjectType = -1;
    QString _sProjectID; // the project's textual number, not its id
    QString _sProjectName;
};
