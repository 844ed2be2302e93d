#pragma once

#include "budget/u_RecFinancialSource.h"
#include "toolkit/u_frmMasterDetail.h"

#include <optional>

namespace platform {
class DataSet;
}

// The financial sources register: donors on the first page, the current donor's sources on the
// second. As a chooser (Dialog true) it picks a source; "I" or "E" lists only the donors that
// have internal or external sources.
class TfrmFinancial : public TfrmMasterDetail {
    Q_OBJECT
public:
    TfrmFinancial(QWidget* Owner, bool Dialog, const QString& DonatorFilter);

    const TFinancialSourceRecord* Selected() const
    {
        return static_cast<const TFinancialSourceRecord*>(TfrmMasterDetail::Selected());
    }
};

// The two source buttons of the budget's and the operating costs' source dialogs: each opens the
// chooser on the donors of its own kind.
enum class TSourceKind { Internal, External };
// The button's hint: "Vybrat interní zdroj", "Vybrat externí zdroj".
QString sourceChooserHint(TSourceKind kind);
// The chooser's donor filter: "I", "E".
QString donatorFilterOf(TSourceKind kind);
// Shows the chooser modally; the chosen source, none when nothing was chosen. The cached donors
// and sources are reloaded either way.
std::optional<TFinancialSourceRecord> chooseFinancialSource(QWidget* owner, TSourceKind kind);
// Writes the chosen source into a card's row: SOURCE_NAME, ID_SRC, ID_DON and EXTERNAL_SRC.
void putFinancialSource(platform::DataSet& row, const TFinancialSourceRecord& source);
