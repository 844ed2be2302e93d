/*
 * Reads one contract version from the server into a TContractSheetData, lays it out as a sheet and
 * hands that to TfrmXLSReport for export. readContractSheet does the server part over a channel
 * its caller has opened; Execute opens the connection, leaves it before the layout begins and
 * turns a failure into a message box. Filters are set and results read under one store name, so
 * the filter last set there decides what the next getResult brings back.
 */
#include "contracts/u_frmXLSRepContractDetail.h"

#include "app/u_dmAppSession.h"
#include "contracts/u_ContractSheet.h"
#include "lists/u_dmDictionary.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/ServerError.h"
#include "server/u_AnswerColumns.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"
#include "server/u_globalFunctions.h"

using namespace Qt::StringLiterals;

namespace {

const QString kContractStore = u"REPORT_CONTRACT_STORE"_s;

// A contract the server does not find: told to the user as it stands.
class ContractMissing : public std::runtime_error {
public:
    ContractMissing()
        : std::runtime_error("Smlouva nebyla nalezena.")
    {
    }
};

// Builds the single condition column = value in the JSON form that setFiltr takes; IDs travel as
// text.
nlohmann::ordered_json textFilterOn(const QString& column, const QString& value)
{
    TFiltrList filter;
    filter.AddField(TFiltrField::Condition(column, TOperator::opEqual, value));
    return TFiltrList::ToJSON(&filter);
}

} // namespace

TContractSheetData readContractSheet(platform::ServerChannel& channel, qint64 ID, qint64 IDVer)
{
    TContractSheetData data;
    data.mdContract = TdsnProjectClient(channel).getRecordInit(ID, IDVer);
    // The head is read first: with no row for this ID and version there is nothing to filter by,
    // so the parties and obligations are not asked for.
    if (data.mdContract.rowCount() == 0)
        throw ContractMissing();
    const auto version = textFilterOn(u"ID_VER"_s, QString::number(IDVer));
    TdsnProjectBondClient(channel).setFiltr(version, kContractStore);
    TdsnProjectSubjClient(channel).setFiltr(version, kContractStore);
    data.mdProjectSubj = TdsnProjectSubjClient(channel).getResult(kContractStore);
    data.mdBond = TdsnProjectBondClient(channel).getResult(kContractStore);
    TdsnProjectBondSubjClient subjects(channel);
    data.mdBondSubj.reserve(size_t(data.mdBond.rowCount()));
    for (int b = 0; b < data.mdBond.rowCount(); ++b) {
        // Each obligation gets its own filter and read, so mdBondSubj[b] belongs to row b of
        // mdBond. A null ID filters by an empty text instead of being skipped, which keeps the two
        // in step.
        const QVariant id = answers::contractSheetBonds.cell(data.mdBond, b, u"ID"_s);
        subjects.setFiltr(
            textFilterOn(u"ID_BOND"_s, id.isNull() ? QString() : id.toString()), kContractStore);
        data.mdBondSubj.push_back(subjects.getResult(kContractStore));
    }
    return data;
}

TfrmXLSRepContractDetail::TfrmXLSRepContractDetail(
    TdmAppSession& app, QObject* Owner, const platform::DataSet* bondStates)
    : QObject(Owner)
    , m_app(app)
    , m_bondStates(bondStates)
{
    setObjectName(u"frmXLSRepContractDetail"_s);
}

void TfrmXLSRepContractDetail::Execute(qint64 _iID, qint64 _iIDVer)
{
    const platform::WaitCursor wait;
    try {
        TContractSheetData data;
        {
            TConnectionBracket bracket(m_app);
            data = readContractSheet(bracket.channel(), _iID, _iIDVer);
            // Reached when every read has succeeded; after an exception the bracket is left
            // through its destructor instead.
            bracket.stop();
        }
        // The caller's list comes first, then the dictionary's; with neither, contractSheet
        // receives null.
        const platform::DataSet* states = m_bondStates ? m_bondStates
            : dmDictionary                             ? dmDictionary->mdBondState
                                                       : nullptr;
        const platform::Sheet sheet = contractSheet(data, states);
        TfrmXLSReport::exportSheet(this, u"Execute"_s, u"PrehledSmlouvy"_s, sheet);
    } catch (const platform::ServerError& e) {
        m_app.AddToLogAnswerDetail(this, u"Execute"_s, e);
        platform::MessageBoxes::error(stripErrorPrefix(e.message()));
    } catch (const ContractMissing& e) {
        // Shown but not logged. This handler has to stand before the std::exception one, which
        // would also match and show the general text.
        platform::MessageBoxes::error(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, u"Execute"_s, QString::fromUtf8(e.what()));
        platform::MessageBoxes::error(u"Přehled smlouvy se nepodařilo sestavit."_s);
    }
}
