#pragma once

#include <QIcon>
#include <QString>

// The small pictures the grids show in their state and flag columns, taken from the shared
// picture list by a code. A code the getter does not know gives an empty icon.
namespace RowIcons {

// The shared list of 16 by 16 pictures, indices 0 to 21.
QIcon ilIcons(int index);

QIcon GetStateIcon(const QString& State);
QIcon GetStateDocIcon(const QString& State);
QIcon GetCheckIcon(const QString& State);
QIcon GetSourceIcon(const QString& SourceType);
QIcon GetOpenIcon(const QString& State);
QIcon GetLockIcon(const QString& State);
QIcon GetFlagIcon(const QString& State);
QIcon GetApprIcon(bool State);
QIcon GetBudgCalcIcon(const QString& State);
QIcon GetExternalIcon(const QString& State);
// A link to a project task ("TASK") or to a schedule step ("TSH").
QIcon GetLinkKindIcon(const QString& TaskType);

} // namespace RowIcons
