#pragma once

#include "toolkit/u_RegisterDecl.h"

#include <QObject>

class TdmAppSession;
class TdmRegister;

namespace registers {
// The obligations of a contract version, the links of the current obligation to tasks and schedule
// steps, and its obliged subjects: three lists, each under the one before it.
const Declaration& projectBond();
const Declaration& projectBondTask();
const Declaration& projectBondSubj();

// Whether the obligations tab's operation of that action name ("actBondNew", "actBondTaskAttach",
// ...) may run: each list's context says what its row and its master's row are.
bool bondTabAllows(const QString& action, const RightsContext& context);
// Whether the obligation card may save the card's row as the controls show it: content, state,
// one of the two terms, and the notification on a new obligation.
bool bondSavable(const Values& value);
} // namespace registers

// The data module of the obligations tab: the three chained lists and the writes of links and
// obliged subjects, which take the current obligation from the obligations list.
class TdmProjectBond : public QObject {
    Q_OBJECT
public:
    TdmProjectBond(TdmAppSession& app, QObject* owner, qint64 ID, qint64 IDVer);

    TdmRegister* bond() const { return m_bond; }
    TdmRegister* bondTask() const { return m_bondTask; }
    TdmRegister* bondSubj() const { return m_bondSubj; }
    TdmAppSession& app() const { return m_app; }

    // The current obligation's id; -1 without one.
    qint64 currentBond() const;

    // Each raises its failure; the answer is the server's position of the written row.
    // Links the task or step of that id to the current obligation.
    qint64 attachTask(qint64 ID, const QString& TaskType);
    // Removes the link of that id.
    qint64 detachTask(qint64 ID, const QString& TaskType);
    // Binds the party of that id to the current obligation.
    qint64 addBondSubj(qint64 ID);
    // Removes the obliged subject of that link id.
    qint64 delBondSubj(qint64 ID);
    // Archives the task itself in the task register: a position in that register's list.
    qint64 delTask(qint64 ID);

private:
    TdmAppSession& m_app;
    TdmRegister* const m_bond;
    TdmRegister* const m_bondTask;
    TdmRegister* const m_bondSubj;
};
