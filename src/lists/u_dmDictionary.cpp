// The cache's creation with the basic load, and the loaders by name.
#include "lists/u_dmDictionary.h"

#include "app/u_dmAppSession.h"

using namespace Qt::StringLiterals;

TdmDictionary* dmDictionary = nullptr;

namespace {

// The basic lists in the order of the basic load; the project places are the cached loader.
struct BasicList {
    QString logName;
    platform::DataSet* const TdmDictionary::*table;
    QString module;
    QString store;
};

const std::vector<BasicList>& basicLists()
{
    static const std::vector<BasicList> lists {
        { u"_loadProjectStates"_s, &TdmDictionary::mdProjectStates, u"TdsnProjectStates"_s, u"DEFAULT"_s },
        { u"_loadProjectTypes"_s, &TdmDictionary::mdProjectTypes, u"TdsnProjectTypes"_s, u"DEFAULT"_s },
        { u"loadOrganizationTypes"_s, &TdmDictionary::mdOrganizationType, u"TdsnOrganizationType"_s,
            u"DEFAULT"_s },
        { u"_loadProjectPub"_s, &TdmDictionary::mdProjectPub, u"TdsnProjectPub"_s, u"DEFAULT"_s },
        { u"loadOrganizationIntf"_s, &TdmDictionary::mdOrganizationIntf, u"TdsnOrganizationIntf"_s,
            u"DEFAULT"_s },
        { u"loadApprVerdict"_s, &TdmDictionary::mdApprVerdict, u"TdsnApprVerdict"_s, u"DICTIONARY"_s },
        { u"_loadApprOOVerdict"_s, &TdmDictionary::mdApprOOVerdict, u"TdsnApprOOVerdict"_s, u"DICTIONARY"_s },
        { u"_loadProjectTimeSheetPha"_s, &TdmDictionary::mdProjectTimeSheetPha, u"TdsnProjectTimeSheetPha"_s,
            u"DICTIONARY"_s },
        { u"_loadProjectTaskSolve"_s, &TdmDictionary::mdProjectTaskSolve, u"TdsnProjectTaskSolve"_s,
            u"DICTIONARY"_s },
        { u"loadFinancialSourceGroup"_s, &TdmDictionary::mdFinancialSourceGroup,
            u"TdsnFinancialSourceGroup"_s, u"DICTIONARY"_s },
        { u"loadProjectPlaces"_s, nullptr, {}, {} },
        { u"loadApproachTypes"_s, &TdmDictionary::mdApproachType, u"TdsnApproachType"_s, u"DICTIONARY"_s },
        { u"loadApproachVerdict"_s, &TdmDictionary::mdApproachVerdict, u"TdsnApprVerdict"_s,
            u"DICTIONARY"_s },
        { u"loadProjectBillCat"_s, &TdmDictionary::mdProjectBillCat, u"TdsnProjectBillCat"_s,
            u"DICTIONARY"_s },
        { u"loadProjectBillPhase"_s, &TdmDictionary::mdProjectBillPhase, u"TdsnProjectBillPha"_s,
            u"DICTIONARY"_s },
        { u"loadProjectDeciAgency"_s, &TdmDictionary::mdProjectDeciAgency, u"TdsnProjectDeciAgency"_s,
            u"DEFAULT"_s },
        { u"loadProjectDeciType"_s, &TdmDictionary::mdProjectDeciType, u"TdsnProjectDeciType"_s,
            u"DEFAULT"_s },
        { u"loadProjectInciCoge"_s, &TdmDictionary::mdProjectInciCoge, u"TdsnProjectInciCoge"_s,
            u"DEFAULT"_s },
        { u"_loadProjectTaskTypes"_s, &TdmDictionary::mdProjectTaskType, u"TdsnProjectTaskType"_s,
            u"DEFAULT"_s },
        { u"_loadPeriodProjectTypes"_s, &TdmDictionary::mdProjectPeriodType, u"TdsnProjectPeriodType"_s,
            u"DEFAULT"_s },
        { u"_loadBondStates"_s, &TdmDictionary::mdBondState, u"TdsnBondState"_s, u"DEFAULT"_s },
    };
    return lists;
}

const BasicList& basicList(const QString& logName)
{
    const auto& lists = basicLists();
    return *std::find_if(
        lists.begin(), lists.end(), [&](const BasicList& l) { return l.logName == logName; });
}

} // namespace

TdmDictionary::TdmDictionary(TdmAppSession& app, QObject* owner, TDictionaryProgress* progress)
    : QObject(owner)
    , m_app(app)
{
    setObjectName(u"dmDictionary"_s);
    dmDictionary = this;
    ResetBuffer();
    loadBasicDictionary(progress);
}

TdmDictionary::~TdmDictionary()
{
    if (dmDictionary == this)
        dmDictionary = nullptr;
}

void TdmDictionary::ResetBuffer()
{
    m_cache.fill(CacheState {});
}

std::vector<TdmDictionary::Loader> TdmDictionary::basicLoaders()
{
    std::vector<Loader> loaders;
    for (const BasicList& list : basicLists()) {
        if (!list.table) {
            loaders.push_back(placesLoader());
            continue;
        }
        Loader loader = plainLoader(list.logName, this->*list.table, list.module, list.store);
        // The project states are for contacts only; anyone else keeps an empty list.
        if (list.table == &TdmDictionary::mdProjectStates && !m_app.hasRights(u"Role_I_Am_Contact"_s))
            loader.read = nullptr;
        loaders.push_back(std::move(loader));
    }
    return loaders;
}

void TdmDictionary::loadBasicDictionary(TDictionaryProgress* progress)
{
    if (progress)
        progress->start(u"Načítání dat"_s, 1, BasicListCount);
    guarded(u"_loadBasicDictionary"_s, [&] {
        TConnectionBracket bracket(m_app);
        for (const Loader& loader : basicLoaders()) {
            run(loader);
            if (progress)
                progress->step();
        }
        bracket.stop();
    });
    fillSourceType();
    if (progress)
        progress->finish();
}

void TdmDictionary::fillSourceType()
{
    mdSourceType->clear();
    mdSourceType->appendRecord(
        { { u"ID"_s, u"I"_s }, { u"ID_YES"_s, u"N"_s }, { u"NAME"_s, m_app.getMess(u"dmApp\\Internal"_s) } });
    mdSourceType->appendRecord(
        { { u"ID"_s, u"E"_s }, { u"ID_YES"_s, u"A"_s }, { u"NAME"_s, m_app.getMess(u"dmApp\\External"_s) } });
}

void TdmDictionary::loadBasic(const QString& logName)
{
    const BasicList& list = basicList(logName);
    run(plainLoader(list.logName, this->*list.table, list.module, list.store));
}

void TdmDictionary::loadProjectBillCat()
{
    loadBasic(u"loadProjectBillCat"_s);
}
void TdmDictionary::loadProjectBillPha()
{
    loadBasic(u"loadProjectBillPhase"_s);
}
void TdmDictionary::loadFinancialSourceGroup()
{
    loadBasic(u"loadFinancialSourceGroup"_s);
}
void TdmDictionary::loadApproachTypes()
{
    loadBasic(u"loadApproachTypes"_s);
}
void TdmDictionary::loadApproachVerdict()
{
    loadBasic(u"loadApproachVerdict"_s);
}
void TdmDictionary::loadProjectDeciAgency()
{
    loadBasic(u"loadProjectDeciAgency"_s);
}
void TdmDictionary::loadProjectDeciType()
{
    loadBasic(u"loadProjectDeciType"_s);
}
void TdmDictionary::loadProjectInciCoge()
{
    loadBasic(u"loadProjectInciCoge"_s);
}

bool TdmDictionary::load(const QString& loader)
{
    static const std::pair<QString, void (TdmDictionary::*)()> loaders[] = {
        { u"loadOrganizations"_s, &TdmDictionary::loadOrganizations },
        { u"syncOrganization"_s, &TdmDictionary::syncOrganization },
        { u"loadOrganizationsOO"_s, &TdmDictionary::loadOrganizationsOO },
        { u"loadOrganizationsOOAuth"_s, &TdmDictionary::loadOrganizationsOOAuth },
        { u"loadOrganizationForms"_s, &TdmDictionary::loadOrganizationForms },
        { u"loadProjectPlaces"_s, &TdmDictionary::loadProjectPlaces },
        { u"loadProjectTenab"_s, &TdmDictionary::loadProjectTenab },
        { u"loadProjectRatio"_s, &TdmDictionary::loadProjectRatio },
        { u"loadProjectIPR"_s, &TdmDictionary::loadProjectIPR },
        { u"loadFinancialDonatorAndSource"_s, &TdmDictionary::loadFinancialDonatorAndSource },
        { u"loadStrategicPlan"_s, &TdmDictionary::loadStrategicPlan },
        { u"loadProjectBillCat"_s, &TdmDictionary::loadProjectBillCat },
        { u"loadProjectBillPha"_s, &TdmDictionary::loadProjectBillPha },
        { u"loadFinancialSourceGroup"_s, &TdmDictionary::loadFinancialSourceGroup },
        { u"loadApproachTypes"_s, &TdmDictionary::loadApproachTypes },
        { u"loadApproachVerdict"_s, &TdmDictionary::loadApproachVerdict },
        { u"loadProjectDeciAgency"_s, &TdmDictionary::loadProjectDeciAgency },
        { u"loadProjectDeciType"_s, &TdmDictionary::loadProjectDeciType },
        { u"loadProjectInciCoge"_s, &TdmDictionary::loadProjectInciCoge },
    };
    for (const auto& [name, operation] : loaders) {
        if (name == loader) {
            (this->*operation)();
            return true;
        }
    }
    return false;
}
