#pragma once

#include "toolkit/u_dlgRegister.h"

// The card of an operating-cost source: the financial source, picked from the financial sources
// register by one of two buttons (external or internal donors), only while the row is new.
class TdlgProjectCostPolSource : public TdlgRegister {
    Q_OBJECT
public:
    TdlgProjectCostPolSource(TdmAppSession& app, QWidget* owner);

    static const registers::Declaration& declaration();
};
