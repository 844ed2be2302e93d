#pragma once

#include "budget/u_RecFinancialSource.h"
#include "budget/u_frmFinancial.h"
#include "budget/u_recCapital.h"
#include "toolkit/u_RegisterDecl.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class TdlgRegister;

// The cards of the budget tab, each a register dialog declaration: the budget version, a
// financing source line, an item of one year, a coverage line and a department's opinion.
namespace budget {

// The pickers the cards open; tests and the project card's subsystem replace them.
struct BillPickers {
    std::function<std::optional<TFinancialSourceRecord>(QWidget* owner, TSourceKind kind)> source;
    std::function<std::optional<TCapitalRecord>(QWidget* owner)> proposal;
    // The project's actions of the version: the chosen action's id and name.
    std::function<std::optional<std::pair<qint64, QString>>(QWidget* owner, qint64 ID, qint64 IDVer)>
        projectAction;
};
BillPickers& billPickers();

const registers::Declaration& billCard(); // "Karta rozpočtu"
const registers::Declaration& billSourceCard(); // "Finanční zdroj"
const registers::Declaration& billItemCard(); // "Karta položky rozpočtu pro rok"
const registers::Declaration& billCoverCard(); // "Karta krytí položky rozpočtu"
const registers::Declaration& billOpinionCard(); // "Karta stanoviska odvětvového odboru"

// The user storage group of the coverage card's last saved values.
inline const QString CoverCardStorage = u"dlgProjectBillCov"_s;

} // namespace budget

// The options of a new budget version: copy the items and their coverage (ticked, fixed);
// pre-financing stays hidden and off.
class TdlgProjectBillCopy : public QDialog {
    Q_OBJECT
public:
    explicit TdlgProjectBillCopy(QWidget* owner = nullptr);

    bool CopyPol() const;
    bool CopyCov() const;
    bool CopyPrefin() const;

    QCheckBox* chbCopyPol() const { return m_chbCopyPol; }
    QCheckBox* chbCopyCov() const { return m_chbCopyCov; }
    QCheckBox* chbCopyPrefin() const { return m_chbCopyPrefin; }

private:
    QCheckBox* const m_chbCopyPol;
    QCheckBox* const m_chbCopyCov;
    QCheckBox* const m_chbCopyPrefin;
};
