/*
 * Holds the lists that windows bind to and fills them from the server. Each load is described by a
 * Loader: what to read, which server tables date it and what to do afterwards. run() carries it
 * out inside guarded(), which turns exceptions into a message or a log entry. The constructor runs
 * the whole basic load, while other lists wait for their own load method. Cached lists keep a
 * loaded flag and a change time in m_cache, which decide whether a call reads again. The tables
 * are made once, by make() in the member initializers, and later loads replace their rows.
 */
#include "lists/u_dmDictionary.h"

#include "app/u_dmAppSession.h"
#include "platform/ColumnBuilder.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "server/u_ServerClass.h"
#include "server/u_globalFunctions.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// The cache's creation with the basic load, and the loaders by name.
TdmDictionary* dmDictionary = nullptr;

namespace {

// A list read whole through the module's declared table or proxy.
template <class Module>
platform::ResultTable readWhole(platform::ServerChannel& channel, const std::optional<QString>& store)
{
    // Every instantiation has the same signature, so it fits the plain function pointers in
    // BasicList and WholeRead.
    return Module(channel).getResult(store);
}

// The basic lists in the order of the basic load; the project places are the cached loader.
struct BasicList {
    // Serves both as the name in the log and as the key for basicList(), so a renamed entry needs
    // its loadBasic() call changed too.
    QString logName;
    // A pointer to member, because this static list is shared and knows no instance. Null marks
    // the place where the cached project places loader goes.
    platform::DataSet* const TdmDictionary::*table;
    platform::ResultTable (*read)(platform::ServerChannel&, const std::optional<QString>&);
    QString store;
};

// Built on the first call and kept from then on. The 21 entries match BasicListCount, which the
// progress display takes as its maximum, so a new entry needs that constant raised.
const std::vector<BasicList>& basicLists()
{
    static const std::vector<BasicList> lists {
        { u"_loadProjectStates"_s, &TdmDictionary::mdProjectStates,
            &readWhole<serverTables::TdsnProjectStates>, u"DEFAULT"_s },
        { u"_loadProjectTypes"_s, &TdmDictionary::mdProjectTypes, &readWhole<serverTables::TdsnProjectTypes>,
            u"DEFAULT"_s },
        { u"loadOrganizationTypes"_s, &TdmDictionary::mdOrganizationType,
            &readWhole<serverTables::TdsnOrganizationType>, u"DEFAULT"_s },
        { u"_loadProjectPub"_s, &TdmDictionary::mdProjectPub, &readWhole<serverTables::TdsnProjectPub>,
            u"DEFAULT"_s },
        { u"loadOrganizationIntf"_s, &TdmDictionary::mdOrganizationIntf,
            &readWhole<serverTables::TdsnOrganizationIntf>, u"DEFAULT"_s },
        { u"loadApprVerdict"_s, &TdmDictionary::mdApprVerdict, &readWhole<serverTables::TdsnApprVerdict>,
            u"DICTIONARY"_s },
        { u"_loadApprOOVerdict"_s, &TdmDictionary::mdApprOOVerdict,
            &readWhole<serverTables::TdsnApprOOVerdict>, u"DICTIONARY"_s },
        { u"_loadProjectTimeSheetPha"_s, &TdmDictionary::mdProjectTimeSheetPha,
            &readWhole<serverTables::TdsnProjectTimeSheetPha>, u"DICTIONARY"_s },
        { u"_loadProjectTaskSolve"_s, &TdmDictionary::mdProjectTaskSolve,
            &readWhole<serverTables::TdsnProjectTaskSolve>, u"DICTIONARY"_s },
        { u"loadFinancialSourceGroup"_s, &TdmDictionary::mdFinancialSourceGroup,
            &readWhole<serverTables::TdsnFinancialSourceGroup>, u"DICTIONARY"_s },
        { u"loadProjectPlaces"_s, nullptr, nullptr, {} },
        { u"loadApproachTypes"_s, &TdmDictionary::mdApproachType, &readWhole<serverTables::TdsnApproachType>,
            u"DICTIONARY"_s },
        { u"loadApproachVerdict"_s, &TdmDictionary::mdApproachVerdict,
            &readWhole<serverTables::TdsnApprVerdict>, u"DICTIONARY"_s },
        { u"loadProjectBillCat"_s, &TdmDictionary::mdProjectBillCat,
            &readWhole<serverTables::TdsnProjectBillCat>, u"DICTIONARY"_s },
        { u"loadProjectBillPhase"_s, &TdmDictionary::mdProjectBillPhase,
            &readWhole<serverTables::TdsnProjectBillPha>, u"DICTIONARY"_s },
        { u"loadProjectDeciAgency"_s, &TdmDictionary::mdProjectDeciAgency,
            &readWhole<serverTables::TdsnProjectDeciAgency>, u"DEFAULT"_s },
        { u"loadProjectDeciType"_s, &TdmDictionary::mdProjectDeciType,
            &readWhole<serverTables::TdsnProjectDeciType>, u"DEFAULT"_s },
        { u"loadProjectInciCoge"_s, &TdmDictionary::mdProjectInciCoge,
            &readWhole<serverTables::TdsnProjectInciCoge>, u"DEFAULT"_s },
        { u"_loadProjectTaskTypes"_s, &TdmDictionary::mdProjectTaskType,
            &readWhole<serverTables::TdsnProjectTaskType>, u"DEFAULT"_s },
        { u"_loadPeriodProjectTypes"_s, &TdmDictionary::mdProjectPeriodType,
            &readWhole<serverTables::TdsnProjectPeriodType>, u"DEFAULT"_s },
        { u"_loadBondStates"_s, &TdmDictionary::mdBondState, &readWhole<serverTables::TdsnBondState>,
            u"DEFAULT"_s },
    };
    return lists;
}

// The name has to match an entry exactly, case included; callers pass fixed names from the list
// above.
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
    // The member initializers have already made all the tables by now, so the load has somewhere
    // to put its rows.
    loadBasicDictionary(progress);
}

TdmDictionary::~TdmDictionary()
{
    // If a newer instance has taken over the global pointer, it must stay set.
    if (dmDictionary == this)
        dmDictionary = nullptr;
}

void TdmDictionary::ResetBuffer()
{
    // Only the bookkeeping is reset: the rows stay in the tables until the next call of each
    // loader reads them again.
    m_cache.fill(CacheState {});
}

std::vector<TdmDictionary::Loader> TdmDictionary::basicLoaders()
{
    std::vector<Loader> loaders;
    for (const BasicList& list : basicLists()) {
        if (!list.table) {
            // As this one goes through the cache, a later loadProjectPlaces() reads again only if
            // the server's table has changed since.
            loaders.push_back(placesLoader());
            continue;
        }
        Loader loader = plainLoader(list.logName, this->*list.table, list.read, list.store);
        // The project states are for contacts only; anyone else keeps an empty list.
        if (list.table == &TdmDictionary::mdProjectStates && !m_app.hasRights(u"Role_I_Am_Contact"_s))
            loader.read = nullptr;
        // A loader without a read still passes through run() and counts as a progress step, so the
        // number of loaders stays the same for every user.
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
        // run() catches a loader's own failure, so one bad list neither stops the following ones
        // nor loses a progress step. The outer guarded() is for what lies outside the loaders,
        // such as the bracket and the building of their list.
        for (const Loader& loader : basicLoaders()) {
            run(loader);
            if (progress)
                progress->step();
        }
        bracket.stop();
    });
    // Reached also when the block above failed, since guarded() does not pass the exception on.
    // These rows are built here rather than read as a list.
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
    // No cache entry is involved, so each call reads the list afresh. The entry must have a table
    // and a read function, which rules out the project places.
    run(plainLoader(list.logName, this->*list.table, list.read, list.store));
}

void TdmDictionary::loadProjectBillCat()
{
    loadBasic(u"loadProjectBillCat"_s);
}
void TdmDictionary::loadProjectBillPha()
{
    // The entry is spelled with Phase at the end, unlike this method and its name in load().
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
    // The names follow the public methods, not the log names of the basic lists. syncOrganization
    // is among them although it only refreshes copies and reads nothing from the server.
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
            // True says that the loader was found and called, not that its data arrived: a failed
            // read has already been dealt with inside guarded().
            return true;
        }
    }
    return false;
}

// The shapes of the cache's tables and their making.
using platform::Column;
using platform::column;
using platform::ColumnType;

namespace {

std::vector<Column> codeList()
{
    return { column(u"ID"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 200),
        column(u"STATE"_s, ColumnType::Text, 1), column(u"DEFAULT_VALUE"_s, ColumnType::Text, 1),
        column(u"ORDER_FIELD"_s, ColumnType::Float) };
}

std::vector<Column> plus(std::vector<Column> columns, std::initializer_list<Column> more)
{
    // The vector was taken by value, so the additions go to this function's own copy.
    columns.insert(columns.end(), more);
    return columns;
}

std::vector<Column> columnsOf(TdmDictionary::Shape shape)
{
    using Shape = TdmDictionary::Shape;
    const Column id = column(u"ID"_s, ColumnType::Id);
    const Column state = column(u"STATE"_s, ColumnType::Text, 1);
    switch (shape) {
    case Shape::CodeList:
        return codeList();
    case Shape::CodeListExternal:
        return plus(codeList(), { column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1) });
    case Shape::CodeListAudit:
        return plus(codeList(),
            { column(u"CREATE_ID_AUTH"_s, ColumnType::Id), column(u"CREATE_PERSON_NAME"_s, ColumnType::Text),
                column(u"CREATE_TIME"_s, ColumnType::DateTime), column(u"CHANGE_ID_AUTH"_s, ColumnType::Id),
                column(u"CHANGE_PERSON_NAME"_s, ColumnType::Text),
                column(u"CHANGE_TIME"_s, ColumnType::DateTime) });
    case Shape::NameOnly:
        return { id, column(u"NAME"_s, ColumnType::Text, 200) };
    case Shape::SourceType:
        return { column(u"ID"_s, ColumnType::Text, 1), column(u"NAME"_s, ColumnType::Text, 200),
            column(u"ID_YES"_s, ColumnType::Text, 1) };
    case Shape::Organization:
        return { id, column(u"ID_PARENT"_s, ColumnType::Id),
            column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200), state,
            column(u"ID_TYPE"_s, ColumnType::Integer) };
    // Just the four columns that getOrgTreeImageIndex() looks at; names are left to the
    // Organization shape.
    case Shape::OrganizationState:
        return { id, state, column(u"ID_TYPE"_s, ColumnType::Integer),
            column(u"ID_PARENT"_s, ColumnType::Id) };
    case Shape::OrganizationOO:
        return { id, column(u"BUSSINESS_NAME"_s, ColumnType::Text, 200), state,
            column(u"ID_ORG"_s, ColumnType::Id), column(u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200),
            column(u"NAME"_s, ColumnType::Text, 500) };
    case Shape::Donator:
        return { id, column(u"NAME"_s, ColumnType::Text, 200), state,
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000) };
    case Shape::Source:
        return { id, column(u"ID_DON"_s, ColumnType::Id), column(u"NAME"_s, ColumnType::Text, 200),
            column(u"ID_GROUP"_s, ColumnType::Id), state, column(u"EXTERNAL_SRC"_s, ColumnType::Text, 1),
            column(u"DESCRIPTION"_s, ColumnType::Text, 2000) };
    // The ids are text here because the roots added by addTreeRoot() use words such as "roote"
    // beside the server's nodes. ID_FIELD is the separate id column, 0 for those roots.
    case Shape::Tree:
        return { column(u"ID"_s, ColumnType::Text, 20), column(u"NAME"_s, ColumnType::Text, 200), state,
            column(u"ID_FIELD"_s, ColumnType::Id), column(u"ID_PARENT"_s, ColumnType::Text, 26),
            column(u"TREE_LEVEL"_s, ColumnType::Float) };
    }
    // Reached only for a value outside the enum. With no default label above, a compiler can warn
    // when a new shape has no case.
    return {};
}

} // namespace

platform::DataSet* TdmDictionary::make(
    const QString& name, const QString& source, Shape shape, ActiveRows active)
{
    // The dictionary is passed as the parent of both the table and its model, so nothing here
    // deletes them by hand.
    auto* const table = new platform::DataSet(columnsOf(shape), this);
    table->setObjectName(name);
    if (active != ActiveRows::None)
        table->setActiveRowsFilter();
    // Available leaves the filter installed but off, so rows of every state show until someone
    // turns it on.
    table->setFiltered(active == ActiveRows::On);
    auto* const model = new platform::DataSetModel(table, this);
    model->setObjectName(source);
    // A hash keeps one entry per key: a name used twice would leave the earlier table out of reach
    // of table(), and likewise for the sources.
    m_tables.insert(name, table);
    m_sources.insert(source, model);
    return table;
}

// One loader's run (bracket, change times, report) and the lists loaded on demand.
namespace {

// Emptied before the read, so a failed read leaves the list empty until the next one.
void replace(platform::DataSet* table, const std::function<platform::ResultTable()>& read)
{
    table->clear();
    table->appendFrom(read());
}

} // namespace

void TdmDictionary::guarded(const QString& logName, const std::function<void()>& work)
{
    // Handlers are tried in order, so the server error has to come before the general one. It is
    // both logged and shown to the user, while other exceptions are only logged. Either way the
    // caller carries on as after a normal return.
    try {
        work();
    } catch (const platform::ServerError& e) {
        m_app.AddToLogAnswerDetail(this, logName, e);
        platform::MessageBoxes::error(shownServerError(e.message()));
    } catch (const std::exception& e) {
        m_app.AddToLogError(this, logName, QString::fromUtf8(e.what()));
    }
}

void TdmDictionary::run(const Loader& loader)
{
    guarded(loader.logName, [&] {
        TConnectionBracket bracket(m_app);
        // Null for a list without a cache entry, which is therefore read on every run.
        CacheState* const cache = loader.cached ? &m_cache[*loader.cached] : nullptr;
        platform::DateTime latest;
        // The newest change among the loader's tables counts. If FS_DON changed at 10:00 and
        // FS_SRC at 11:00, latest is 11:00, and an entry that last saw 10:30 is read again.
        if (cache) {
            // Only the server's clock counts: its latest change against the one seen at the last read.
            for (const QString& table : loader.changeTables)
                latest = std::max(latest, m_app.LastTableChange(table));
            // Strictly later: an equal time is the change already seen at the last read.
            if (latest > cache->time)
                cache->loaded = false;
        }
        if (!cache || !cache->loaded) {
            if (loader.read)
                loader.read(bracket.channel());
            // Set only once the read has returned; if it throws, loaded stays false and the next
            // call tries again. The time was asked for before the read, so a change made meanwhile
            // has a later time and causes another read.
            if (cache)
                *cache = CacheState { true, latest };
            // Runs only after a fresh read. The entry is already marked as loaded, so a failure in
            // this step does not make the next call read again.
            if (loader.after)
                loader.after();
        }
        // Reached only on success; after an exception the bracket is just destroyed on the way out
        // to guarded().
        bracket.stop();
    });
}

TdmDictionary::Loader TdmDictionary::plainLoader(
    const QString& logName, platform::DataSet* table, WholeRead read, const std::optional<QString>& store)
{
    Loader loader;
    loader.logName = logName;
    // The table pointer, the function pointer and the store are captured by value, because the
    // Loader is run after this function has returned.
    loader.read = [table, read, store](platform::ServerChannel& channel) {
        replace(table, [&] { return read(channel, store); });
    };
    return loader;
}

TdmDictionary::Loader TdmDictionary::cachedLoader(const QString& logName, CachedList list,
    const QStringList& changeTables, std::function<void(platform::ServerChannel&)> read,
    std::function<void()> after)
{
    Loader loader;
    loader.logName = logName;
    // The enum value is the index into m_cache, so each cached loader needs one of its own; two
    // sharing it would take each other's rows for loaded.
    loader.cached = list;
    loader.changeTables = changeTables;
    loader.read = std::move(read);
    loader.after = std::move(after);
    return loader;
}

TdmDictionary::Loader TdmDictionary::cachedList(const QString& logName, CachedList list,
    const QString& changeTable, platform::DataSet* table, WholeRead read, const std::optional<QString>& store)
{
    // Borrowed for its read function, which clears and refills the table; the cache settings are
    // put around it below.
    Loader plain = plainLoader(logName, table, read, store);
    return cachedLoader(logName, list, { changeTable }, std::move(plain.read));
}

// The one description of this list, used by both the basic load and loadProjectPlaces(), so the
// two share a cache entry and a change table.
TdmDictionary::Loader TdmDictionary::placesLoader()
{
    return cachedList(u"loadProjectPlaces"_s, ProjectPlaces, u"PP_PROJ_PLACE"_s, mdProjectPlaces,
        &readWhole<TdsnProjectPlacesClient>, u"DICTIONARY"_s);
}

void TdmDictionary::loadProjectPlaces()
{
    run(placesLoader());
}

void TdmDictionary::loadOrganizationForms()
{
    run(cachedList(u"loadOrganizationForms"_s, OrganizationForms, u"RO_SUBJ_FORM"_s, mdOrganizationForm,
        &readWhole<serverTables::TdsnOrganizationForm>, u"DICTIONARY"_s));
}

void TdmDictionary::loadProjectTenab()
{
    run(cachedList(u"loadProjectTenab"_s, ProjectTenab, u"PP_PROJ_TENAB"_s, mdProjectTenab,
        &readWhole<TdsnProjectTenabClient>, std::nullopt));
}

void TdmDictionary::loadProjectRatio()
{
    run(cachedList(u"loadProjectRatio"_s, ProjectRatio, u"PP_PROJ_RATIO"_s, mdProjectRatio,
        &readWhole<TdsnProjectRatioClient>, std::nullopt));
}

void TdmDictionary::loadProjectIPR()
{
    run(cachedList(u"loadProjectIPR"_s, ProjectIPR, u"PP_PROJ_IPR"_s, mdProjectIPR,
        &readWhole<serverTables::TdsnProjectIPR>, std::nullopt));
}

void TdmDictionary::loadOrganizations()
{
    run(cachedLoader(
        u"loadOrganizations"_s, Organization, { u"RO_SUBJ"_s },
        [this](platform::ServerChannel& channel) {
            // Read before either table is cleared, so a failed read keeps the old rows, unlike
            // replace(). One result fills both tables, which keeps the tree and its image states
            // in step.
            const platform::ResultTable rows = TdsnOrganizationClient(channel).getResult(u"DICTIONARY"_s);
            mdOrganization->clear();
            mdOrganization->appendFrom(rows);
            // The state copy takes every row, archived ones too, whatever filter a window set.
            mdOrganizationState->clear();
            mdOrganizationState->appendFrom(rows);
        },
        [this] {
            // Sorted before the copies are taken from it. A failed sort is only logged, so the
            // copies are refreshed in any case.
            firstAndSort(mdOrganization, u"ID_PARENT;BUSSINESS_NAME"_s);
            syncOrganization();
        }));
}

void TdmDictionary::loadOrganizationsOO()
{
    Loader loader = cachedList(u"loadOrganizationsOO"_s, OrganizationOO, u"RO_SUBJ_OO"_s, mdOrganizationOO,
        &readWhole<serverTables::TdsnOrganizationOO>, u"DICTIONARY"_s);
    // cachedList() takes no follow-up step, so the sort is added to the finished loader.
    loader.after = [this] { firstAndSort(mdOrganizationOO, u"BUSSINESS_NAME_ORG;BUSSINESS_NAME"_s); };
    run(loader);
}

void TdmDictionary::loadOrganizationsOOAuth()
{
    run(cachedLoader(
        u"loadOrganizationsOOAuth"_s, OrganizationOOAuth,
        // What the server reads for it: the departments, the user's contact and the tree node
        // that ties the contact's department to a sectoral one.
        { u"RO_SUBJ_OO"_s, u"RO_PERSON"_s, u"RO_SUBJ"_s },
        [this](platform::ServerChannel& channel) {
            // The rows depend on the user's identity, which is asked for when the read runs, not
            // when the loader is built.
            replace(mdOrganizationOOAuth,
                [&] { return serverTables::TdsnOrganizationOO(channel).getAuthList(m_app.Identity()); });
        },
        [this] { firstAndSort(mdOrganizationOOAuth, u"BUSSINESS_NAME_ORG;BUSSINESS_NAME"_s); }));
}

void TdmDictionary::loadFinancialDonatorAndSource()
{
    run(cachedLoader(
        u"loadFinancialDonatorAndSource"_s, FinancialDonatorAndSource, { u"FS_DON"_s, u"FS_SRC"_s },
        [this](platform::ServerChannel& channel) {
            // One cache entry covers the donators, the sources and the tree, so a change in either
            // server table reads all three again. If a later read fails, the lists replaced before
            // it keep their new rows, and the next call repeats the whole set.
            replace(mdFinancialDonator,
                [&] { return TdsnFinancialDonatorClient(channel).getResult(u"DICTIONARY"_s); });
            replace(mdFinancialSource,
                [&] { return TdsnFinancialSourceClient(channel).getResult(u"DICTIONARY"_s); });
            // Without the clear, each reload would add the two roots again. They go in ahead of
            // the server's rows, the external one first.
            mdFinancialDonatorTree->clear();
            addTreeRoot(mdFinancialDonatorTree, u"roote"_s, u"dmDictionary\\AllSourcesExternal"_s);
            addTreeRoot(mdFinancialDonatorTree, u"rooti"_s, u"dmDictionary\\AllSourcesInternal"_s);
            mdFinancialDonatorTree->appendFrom(TdsnFinancialDonatorClient(channel).getTree());
        },
        [this] {
            // Copied only after a fresh read of the tree; when the cache is still good, the
            // windows' copies are left alone.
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
            // The root made here comes first, then the server's nodes; the later sort orders them
            // by parent and, under one parent, by name.
            mdStrategicPlanTree->clear();
            addTreeRoot(mdStrategicPlanTree, u"root"_s, u"dmDictionary\\AllPlans"_s);
            mdStrategicPlanTree->appendFrom(
                serverTables::TdsnStrategicPlanTree(channel).getResult(u"DICTIONARY"_s));
        },
        [this] { firstAndSort(mdStrategicPlanTree, u"ID_PARENT;NAME"_s); }));
}

// The trees, the copies that keep their own position, and the organization tree's images.
namespace {

// Refills a copy from its source and puts it back on the row it showed. A source that does not
// fit leaves the copy as it was, and says so in the log.
void refill(TdmAppSession& app, QObject* owner, platform::DataSet* copy, const platform::DataSet& source,
    const QString& key)
{
    // "ID;TREE_LEVEL" gives two columns, and their values are collected in the same order, as
    // locate() gets the key and the values side by side.
    const QStringList columns = key.split(u';');
    QVariantList remembered;
    // An empty copy has no current row, so nothing is remembered and the search at the end is
    // skipped.
    if (!copy->isEmpty()) {
        for (const QString& column : columns)
            remembered << copy->value(column);
    }
    // Keeps bound views from following the refill row by row. Both ways out, the failed one
    // included, have to call enableControls() again.
    copy->disableControls();
    try {
        copy->replaceFrom(source);
    } catch (const std::exception&) {
        copy->enableControls();
        app.AddToLogCaught(owner, u"refill "_s + copy->objectName());
        return;
    }
    if (!remembered.isEmpty())
        copy->locate(key, remembered);
    copy->enableControls();
}

} // namespace

void TdmDictionary::firstAndSort(platform::DataSet* table, const QString& columns)
{
    try {
        // The column string lists the sort keys by weight: "ID_PARENT;NAME" groups the rows by
        // parent and orders each group by name.
        table->first();
        table->sort(columns);
    } catch (const std::exception&) {
        // The list keeps the server's order.
        m_app.AddToLogCaught(this, u"firstAndSort "_s + table->objectName());
    }
}

void TdmDictionary::addTreeRoot(platform::DataSet* tree, const QString& id, const QString& nameKey)
{
    // A root's parent is the word "null" as text, not a missing value; the Tree shape has a text
    // column for it.
    tree->appendRecord(
        { { u"ID"_s, id }, { u"NAME"_s, m_app.getMess(nameKey) }, { u"ID_PARENT"_s, u"null"_s },
            { u"TREE_LEVEL"_s, 0 }, { u"ID_FIELD"_s, 0 }, { u"STATE"_s, u"A"_s } });
}

void TdmDictionary::copyTree(platform::DataSet* copy)
{
    // Both columns form the key, so nodes with the same id on different levels are told apart when
    // the copy finds its row again.
    refill(m_app, this, copy, *mdFinancialDonatorTree, u"ID;TREE_LEVEL"_s);
}

void TdmDictionary::syncOrganization()
{
    // Works from mdOrganization as it stands, without asking the server, so loadOrganizations()
    // must have filled it first. Each copy is refilled on its own: a failure in one is logged and
    // the others still follow.
    for (platform::DataSet* copy :
        { mdOrganizationProjectList, mdOrganizationProjectBudg, mdOrganizationContractList })
        refill(m_app, this, copy, *mdOrganization, u"ID"_s);
}

int TdmDictionary::getOrgTreeImageIndex(qint64 ID) const
{
    try {
        // Searched in the state copy, which is made without the active-rows filter, so archived
        // nodes are found as well.
        const int row = mdOrganizationState->findRow(u"ID"_s, { ID });
        if (row < 0)
            return 0;
        // Only "N" counts as archived; any other value, an empty one included, gets the active
        // image.
        const bool archived = mdOrganizationState->value(row, u"STATE"_s).toString() == u"N";
        switch (mdOrganizationState->value(row, u"ID_TYPE"_s).toLongLong()) {
        case 1: // a folder; a top one has no image of its own
            // An active folder under parent 12 gives 1 and an archived one 2. A null parent
            // converts to 0, so such a folder counts as a top one, archived or not.
            if (mdOrganizationState->value(row, u"ID_PARENT"_s).toLongLong() > 0)
                return archived ? 2 : 1;
            return 0;
        case 2: // an organization
            return archived ? 4 : 3;
        case 3: // a department
            return archived ? 6 : 5;
        default:
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}
