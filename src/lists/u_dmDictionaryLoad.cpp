// One loader's run (bracket, change times, report) and the lists loaded on demand.
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "server/u_globalFunctions.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::MethodValue;

namespace {

// Asks the channel for a table result. Should the answer hold some other kind, std::get throws
// std::bad_variant_access, which guarded logs like any other standard exception.
platform::ResultTable fetch(
    platform::ServerChannel& channel, const QString& method, const std::vector<MethodValue>& params)
{
    return std::get<platform::ResultTable>(channel.call(method, params, platform::ResultKind::Table));
}

// Emptied before the call, so a failed read leaves the list empty until the next one.
void replace(platform::DataSet* table, platform::ServerChannel& channel, const QString& method,
    const std::vector<MethodValue>& params)
{
    table->clear();
    table->appendFrom(fetch(channel, method, params));
}

// Only a null string becomes NoValue; an empty string that is not null is still sent as text.
// Loaders that pass {} as the store therefore call getResult with NoValue, while the others send
// "DICTIONARY".
MethodValue storeValue(const QString& store)
{
    if (store.isNull())
        return platform::NoValue {};
    return store;
}

} // namespace

// Runs the work and ends every standard exception here. A ServerError is shown to the user with
// its prefix stripped, and other exceptions go to the log under logName. The public load methods
// return normally either way, so their callers cannot tell a failed load from a good one.
void TdmDictionary::guarded(const QString& logName, const std::function<void()>& work)
{
    try {
        work();
    } catch (const platform::ServerError& e) {
        platform::MessageBoxes::error(stripErrorPrefix(e.message()));
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, logName, QString::fromUtf8(e.what()));
    }
}

// Runs a loader in a fixed order: open the bracket, compare change times, read if needed, record
// the cache state, then run the follow-up. All of it sits inside guarded, so a failure in any step
// skips the rest, including bracket.stop(), and leaves only the bracket's destructor to run.
void TdmDictionary::run(const Loader& loader)
{
    guarded(loader.logName, [&] {
        TConnectionBracket bracket(m_app);
        // Null for a loader without a cache entry, which therefore reads on every run.
        CacheState* const cache = loader.cached ? &m_cache[*loader.cached] : nullptr;
        platform::DateTime latest;
        if (cache) {
            // Only the server's clock counts: its latest change against the one seen at the last read.
            for (const QString& table : loader.changeTables)
                latest = std::max(latest, m_app.LastTableChange(table));
            // Strictly later, so equal times keep the list. With tables changed at 10:00 and
            // 10:05, latest is 10:05: a list stored with 10:05 stays, one stored with 10:00 is
            // read again.
            if (latest > cache->time)
                cache->loaded = false;
        }
        if (!cache || !cache->loaded) {
            if (loader.read)
                loader.read(bracket.channel());
            // Set only after the read returned, so a read that threw is tried again on the next
            // run. The time was taken before the read; a change the server stamps later than that
            // makes the next run read again.
            if (cache)
                *cache = CacheState { true, latest };
            // Skipped along with the read when the cached list is still current, so sorting and
            // copying happen only on fresh rows.
            if (loader.after)
                loader.after();
        }
        bracket.stop();
    });
}

// Leaves the cache entry and change tables unset, which makes run read every time. cachedList
// borrows the read step built here.
TdmDictionary::Loader TdmDictionary::plainLoader(
    const QString& logName, platform::DataSet* table, const QString& module, const QString& store)
{
    Loader loader;
    loader.logName = logName;
    // Method name and store are captured by value because the lambda runs after this function has
    // returned. The table is captured as a bare pointer and must still exist then. Module
    // "TdsnProjectTenab" gives the method "TdsnProjectTenab.getResult".
    loader.read = [table, method = module + u".getResult"_s, store](platform::ServerChannel& channel) {
        replace(table, channel, method, { storeValue(store) });
    };
    return loader;
}

// Naming a cache entry is what makes run compare change times. The follow-up may be empty, as it
// is for cachedList; run tests it before calling.
TdmDictionary::Loader TdmDictionary::cachedLoader(const QString& logName, CachedList list,
    const QStringList& changeTables, std::function<void(platform::ServerChannel&)> read,
    std::function<void()> after)
{
    Loader loader;
    loader.logName = logName;
    loader.cached = list;
    loader.changeTables = changeTables;
    loader.read = std::move(read);
    loader.after = std::move(after);
    return loader;
}

TdmDictionary::Loader TdmDictionary::cachedList(const QString& logName, CachedList list,
    const QString& changeTable, platform::DataSet* table, const QString& module, const QString& store)
{
    Loader plain = plainLoader(logName, table, module, store);
    return cachedLoader(logName, list, { changeTable }, std::move(plain.read));
}

TdmDictionary::Loader TdmDictionary::placesLoader()
{
    return cachedList(u"loadProjectPlaces"_s, ProjectPlaces, u"PP_PROJ_PLACE"_s, mdProjectPlaces,
        u"TdsnProjectPlaces"_s, u"DICTIONARY"_s);
}

void TdmDictionary::loadProjectPlaces()
{
    run(placesLoader());
}

void TdmDictionary::loadOrganizationForms()
{
    run(cachedList(u"loadOrganizationForms"_s, OrganizationForms, u"RO_SUBJ_FORM"_s, mdOrganizationForm,
        u"TdsnOrganizationForm"_s, u"DICTIONARY"_s));
}

// The empty store argument is a null string, so the server method receives NoValue instead of a
// store name.
void TdmDictionary::loadProjectTenab()
{
    run(cachedList(
        u"loadProjectTenab"_s, ProjectTenab, u"PP_PROJ_TENAB"_s, mdProjectTenab, u"TdsnProjectTenab"_s, {}));
}

void TdmDictionary::loadProjectRatio()
{
    run(cachedList(
        u"loadProjectRatio"_s, ProjectRatio, u"PP_PROJ_RATIO"_s, mdProjectRatio, u"TdsnProjectRatio"_s, {}));
}

void TdmDictionary::loadProjectIPR()
{
    run(cachedList(u"loadProjectIPR"_s, ProjectIPR, u"PP_PROJ_IPR"_s, mdProjectIPR, u"TdsnProjectIPR"_s, {}));
}

void TdmDictionary::loadOrganizations()
{
    run(cachedLoader(
        u"loadOrganizations"_s, Organization, { u"RO_SUBJ"_s },
        [this](platform::ServerChannel& channel) {
            // Fetched once for both tables and before either is cleared. If the call fails, both
            // keep their earlier rows, unlike with replace, and the next run tries again.
            const platform::ResultTable rows
                = fetch(channel, u"TdsnOrganization.getResult"_s, { u"DICTIONARY"_s });
            mdOrganization->clear();
            mdOrganization->appendFrom(rows);
            // The state copy takes every row, archived ones too, whatever filter a window set.
            mdOrganizationState->clear();
            mdOrganizationState->appendFrom(rows);
        },
        [this] {
            // The three copies are refilled from mdOrganization, so this has to follow the read
            // that fills it.
            firstAndSort(mdOrganization, u"ID_PARENT;BUSSINESS_NAME"_s);
            syncOrganization();
        }));
}

void TdmDictionary::loadOrganizationsOO()
{
    Loader loader = cachedList(u"loadOrganizationsOO"_s, OrganizationOO, u"RO_SUBJ_OO"_s, mdOrganizationOO,
        u"TdsnOrganizationOO"_s, u"DICTIONARY"_s);
    // cachedList takes no follow-up step, so the sort is added to the finished loader before it
    // runs.
    loader.after = [this] { firstAndSort(mdOrganizationOO, u"BUSSINESS_NAME_ORG;BUSSINESS_NAME"_s); };
    run(loader);
}

void TdmDictionary::loadOrganizationsOOAuth()
{
    // A later change in any one of the three tables is enough to read the whole list again.
    run(cachedLoader(
        u"loadOrganizationsOOAuth"_s, OrganizationOOAuth,
        { u"RO_SUBJ_OO"_s, u"PP_OO_APPR"_s, u"PP_OO_APPR_CON"_s },
        [this](platform::ServerChannel& channel) {
            replace(mdOrganizationOOAuth, channel, u"TdsnOrganizationOO.getAuthList"_s, { m_app.Identity() });
        },
        [this] { firstAndSort(mdOrganizationOOAuth, u"BUSSINESS_NAME_ORG;BUSSINESS_NAME"_s); }));
}

void TdmDictionary::loadFinancialDonatorAndSource()
{
    // Two lists and the tree share one cache entry, so a change in either table reads all three.
    // If a later call fails, the earlier lists are already refilled, but the entry is not marked
    // loaded and the next run repeats everything.
    run(cachedLoader(
        u"loadFinancialDonatorAndSource"_s, FinancialDonatorAndSource, { u"FS_DON"_s, u"FS_SRC"_s },
        [this](platform::ServerChannel& channel) {
            replace(mdFinancialDonator, channel, u"TdsnFinancialDonator.getResult"_s, { u"DICTIONARY"_s });
            replace(mdFinancialSource, channel, u"TdsnFinancialSource.getResult"_s, { u"DICTIONARY"_s });
            mdFinancialDonatorTree->clear();
            // The two roots are made locally and placed ahead of the server's rows. If getTree
            // then fails, the tree holds just these roots.
            addTreeRoot(mdFinancialDonatorTree, u"roote"_s, u"dmDictionary\\AllSourcesExternal"_s);
            addTreeRoot(mdFinancialDonatorTree, u"rooti"_s, u"dmDictionary\\AllSourcesInternal"_s);
            mdFinancialDonatorTree->appendFrom(fetch(channel, u"TdsnFinancialDonator.getTree"_s, {}));
        },
        [this] {
            // Both copies take their rows from mdFinancialDonatorTree, so they wait until it is
            // complete.
            copyTree(mdFinancialDonatorTreeProjectList);
            copyTree(mdFInancialDonatorTreeProjectBudg);
        }));
}

void TdmDictionary::loadStrategicPlan()
{
    run(cachedLoader(
        u"loadStrategicPlan"_s, StrategicPlan,
        { u"SP_PLAIN"_s, u"SP_DOMAIN"_s, u"SP_GOAL"_s, u"SP_ACTION"_s },
        [this](platform::ServerChannel& channel) {
            mdStrategicPlanTree->clear();
            // Added after the clear, which would otherwise remove it, and before the fetch, so a
            // failed call leaves a tree with only its root.
            addTreeRoot(mdStrategicPlanTree, u"root"_s, u"dmDictionary\\AllPlans"_s);
            mdStrategicPlanTree->appendFrom(
                fetch(channel, u"TdsnStrategicPlanTree.getResult"_s, { u"DICTIONARY"_s }));
        },
        [this] { firstAndSort(mdStrategicPlanTree, u"ID_PARENT;NAME"_s); }));
}
