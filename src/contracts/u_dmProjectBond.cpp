/*
 * Keeps the obligations tab's three registers and sends its writes to the server. The linked tasks
 * and obliged subjects are details of the obligations register, and the link and subject writes
 * take the current obligation's id at the moment of the call. Each write builds a small record,
 * passes it to a server client through send() and returns the position from the answer. Nothing
 * here reloads the registers after a write; that is left to the caller.
 */
#include "contracts/u_dmProjectBond.h"

#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "server/u_ServerClass.h"
#include "server/u_recProjectBond.h"
#include "server/u_recProjectTask.h"
#include "toolkit/u_RegisterErrors.h"
#include "toolkit/u_dmRegister.h"

using namespace Qt::StringLiterals;

namespace {

// The store of every call of the tab; it has no picker mode.
const QString Store = u"DEFAULT"_s;

// One write in its own connection: the server's position of the written row.
template <class Write> qint64 send(TdmAppSession& app, const char* what, Write&& write)
{
    // The bracket lives until the function is left, also when the write or the check below throws.
    TConnectionBracket bracket(app);
    const std::unique_ptr<TResultRecord> answer = write(bracket.channel());
    // A missing answer is raised as an error, since there is no position to return.
    if (!answer)
        throw registers::ERegisterNoAnswer(std::string("the server answered ") + what + " with no result");
    return answer->Position;
}

// The id is the link row's and task is the linked task's; attaching passes 0 for the first,
// detaching 0 for the second.
wire::Json link(qint64 id, qint64 bond, const QString& type, qint64 task)
{
    TProjectBondTaskRecord record;
    record.Id = id;
    record.IdBond = bond;
    record.TaskType = type;
    record.IdTask = task;
    return TProjectBondTaskRecord::ToJSON(&record);
}

wire::Json subject(qint64 id, qint64 bond, qint64 party)
{
    TProjectBondSubjRecord record;
    record.Id = id;
    record.IdBond = bond;
    record.IdProjectSubj = party;
    return TProjectBondSubjRecord::ToJSON(&record);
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
    // Both details need the obligations' data, so they are tied once all three registers exist.
    m_bondTask->setMaster(m_bond->md());
    m_bondSubj->setMaster(m_bond->md());
}

qint64 TdmProjectBond::currentBond() const
{
    return m_bond->currentId();
}

qint64 TdmProjectBond::attachTask(qint64 ID, const QString& TaskType)
{
    return send(m_app, "the link", [&](platform::ServerChannel& channel) {
        return TdsnProjectBondTaskClient(channel).attachTask(
            link(0, currentBond(), TaskType, ID), Store, true);
    });
}

// ID is the link's own id here, not the task's as in attachTask().
qint64 TdmProjectBond::detachTask(qint64 ID, const QString& TaskType)
{
    return send(m_app, "the unlinking", [&](platform::ServerChannel& channel) {
        return TdsnProjectBondTaskClient(channel).detachTask(
            link(ID, currentBond(), TaskType, 0), Store, true);
    });
}

qint64 TdmProjectBond::addBondSubj(qint64 ID)
{
    return send(m_app, "the obliged subject", [&](platform::ServerChannel& channel) {
        return TdsnProjectBondSubjClient(channel).addRecord(subject(0, currentBond(), ID), Store, true);
    });
}

// ID is the obliged subject row's own id, where addBondSubj() takes the contracting party's.
qint64 TdmProjectBond::delBondSubj(qint64 ID)
{
    return send(m_app, "the obliged subject's removal", [&](platform::ServerChannel& channel) {
        return TdsnProjectBondSubjClient(channel).delRecord(subject(ID, currentBond(), 0), Store, true);
    });
}

// Acts on the task itself, not on its link, and so doesn't use the current obligation; ID is the
// only field filled in.
qint64 TdmProjectBond::delTask(qint64 ID)
{
    TProjectTaskRecord task;
    task.ID = ID;
    return send(m_app, "the task's archiving", [&](platform::ServerChannel& channel) {
        return TdsnProjectTaskClient(channel).delRecord(TProjectTaskRecord::ToJSON(&task), Store, true);
    });
}
