#pragma once

#include "platform/DataSet.h"
#include "platform/ResultTable.h"
#include "platform/Sheet.h"

#include <vector>

// What the contract overview sheet shows, as the server answered it.
struct TContractSheetData {
    platform::ResultTable mdContract; // the version's head; its first row is read
    platform::ResultTable mdProjectSubj; // the contracting parties
    platform::ResultTable mdBond; // the obligations
    std::vector<platform::ResultTable> mdBondSubj; // the obliged subjects, one table per obligation
};

// A date of the sheet's tables as "dd.mm.yyyy"; empty for none and for 0 or less.
QString mdContractDateGetText(const QVariant& value);

// The name of an obligation state in the code list, whatever the list's filter shows; the list's
// current row stays where it is (windows bound to the list follow that row). Empty when the list
// or the state is missing.
QString bondStateName(const platform::DataSet* states, const QVariant& idState);

// The overview laid out: cell (r, c) is sheet row r, column c (A is column 1); row 0 and
// column 0 stay empty. The head, the parties with their titles and the obligations, each with
// its obliged subjects, separated by empty rows.
platform::Sheet contractSheet(const TContractSheetData& data, const platform::DataSet* bondStates);
