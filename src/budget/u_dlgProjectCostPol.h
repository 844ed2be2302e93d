#pragma once

#include "toolkit/u_dlgRegister.h"

class TdmProjectCost;

// The card of one year's operating costs of a source: the year (chosen, once per source) and
// the expected cost.
class TdlgProjectCostPol : public TdlgRegister {
    Q_OBJECT
public:
    static constexpr int LastYear = 3000;

    TdlgProjectCostPol(const TdmProjectCost& costs, TdmAppSession& app, QWidget* owner);

    // The year's bounds, then no other item of the source with the same year.
    bool ValidateRecord() override;

    static const registers::Declaration& declaration();

private:
    const TdmProjectCost& m_costs;
};
