/*
 * Holds the data of a project's bonds: one module for the bonds and two detail modules, for their
 * tasks and their obliged subjects, which have the bonds as master. The write methods bypass these
 * modules. Each fills a small record, sends it as JSON through its own server client and returns
 * the position from the answer. None of them reloads a list, so refreshing after a write is up to
 * the caller.
 */
#include "registers/u_dmProjectBond.h"

#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "registers/u_RegisterErrors.h"
#include "registers/u_dmRegister.h"
#include "server/u_ServerClass.h"
#include "server/u_recProjectBond.h"
#include "server/u_recProjectTask.h"

using namespace Qt::StringLiterals;

namespace {

// The store of every call of the tab; it has no picker mode.
const QString Store = u"DEFAULT"_s;

// Turns a missing answer into an exception, so a returned position always comes from a real
// result. The write text completes the message: "the link" gives "the server answered the link
// with no result".
qint64 positionOf(const std::unique_ptr<TResultRecord>& answer, const char* write)
{
    if (!answer)
        throw registers::ERegisterNoAnswer(std::string("the server answered ") + write + " with no result");
    return answer->Position;
}

} // namespace

TdmProjectBond::TdmProjectBond(TdmAppSession& app, QObject* owner, qint64 ID, qint64 IDVer)
    : QObject(owner)
    , m_app(app)
    , m_bond(new TdmRegister(registers::projectBond(), app, this, ID, IDVer))
    , m_bondTask(new TdmRegister(registers::projectBondTask(), app, this, ID, IDVer))
    , m_bondSubj(new TdmRegister(registers::projectBondSubj(), app, this, ID, IDVer))
{
    setObjectName(u"dmProjectBond"_s);
    // The bond module has to exist before this, since both details are tied to its data set.
    m_bondTask->setMaster(m_bond->md());
    m_bondSubj->setMaster(m_bond->md());
}

qint64 TdmProjectBond::currentBond() const
{
    return m_bond->currentId();
}

// ID is the task's own id. The bond is the one current at the moment of the call, so moving to
// another bond beforehand changes what the task is linked to.
qint64 TdmProjectBond::attachTask(qint64 ID, const QString& TaskType)
{
    TProjectBondTaskRecord link;
    link.IdBond = currentBond();
    link.IdTask = ID;
    link.TaskType = TaskType;
    // The client uses the bracket's channel, so the bracket must outlive the call in the return
    // statement.
    TConnectionBracket bracket(m_app);
    return positionOf(TdsnProjectBondTaskClient(bracket.channel())
                          .attachTask(TProjectBondTaskRecord::ToJSON(&link), Store, true),
        "the link");
}

qint64 TdmProjectBond::detachTask(qint64 ID, const QString& TaskType)
{
    TProjectBondTaskRecord link;
    // Here ID goes into the link's Id, whereas attachTask puts its ID into IdTask; the two
    // arguments are not interchangeable.
    link.Id = ID;
    link.IdBond = currentBond();
    link.TaskType = TaskType;
    TConnectionBracket bracket(m_app);
    return positionOf(TdsnProjectBondTaskClient(bracket.channel())
                          .detachTask(TProjectBondTaskRecord::ToJSON(&link), Store, true),
        "the unlinking");
}

// ID names the project's subject and goes into IdProjectSubj.
qint64 TdmProjectBond::addBondSubj(qint64 ID)
{
    TProjectBondSubjRecord subject;
    subject.IdBond = currentBond();
    subject.IdProjectSubj = ID;
    TConnectionBracket bracket(m_app);
    return positionOf(TdsnProjectBondSubjClient(bracket.channel())
                          .addRecord(TProjectBondSubjRecord::ToJSON(&subject), Store, true),
        "the obliged subject");
}

qint64 TdmProjectBond::delBondSubj(qint64 ID)
{
    TProjectBondSubjRecord subject;
    // The ID is that of the bond's subject row, not the IdProjectSubj that addBondSubj takes.
    subject.Id = ID;
    subject.IdBond = currentBond();
    TConnectionBracket bracket(m_app);
    return positionOf(TdsnProjectBondSubjClient(bracket.channel())
                          .delRecord(TProjectBondSubjRecord::ToJSON(&subject), Store, true),
        "the removal of the obliged subject");
}

// Unlike detachTask, this acts on the task itself: only its ID is sent, and the current bond plays
// no part.
qint64 TdmProjectBond::delTask(qint64 ID)
{
    TProjectTaskRecord task;
    task.ID = ID;
    TConnectionBracket bracket(m_app);
    return positionOf(
        TdsnProjectTaskClient(bracket.channel()).delRecord(TProjectTaskRecord::ToJSON(&task), Store, true),
        "the task's archiving");
}
