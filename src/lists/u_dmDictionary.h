#pragma once

#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/DateTime.h"
#include "platform/MethodValue.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

class TdmAppSession;

namespace platform {
class ResultTable;
class ServerChannel;
}

// What the basic load shows while it runs; the windows library puts a dialog behind it.
class TDictionaryProgress {
public:
    virtual ~TDictionaryProgress() = default;
    virtual void start(const QString& caption, int minimum, int maximum) = 0;
    virtual void step() = 0;
    virtual void finish() = 0;
};

// The logged-in user's code lists. Windows bind their lookups, trees and filters to the
// tables (`md...`) and their data sources (`dataSource("ds...")`) and call a loader before they
// open. Cached lists are read again only when the server's change time of their tables is later
// than the one seen at their last read. Loaders never raise: a server error is shown, anything
// else logged.
class TdmDictionary : public QObject {
    Q_OBJECT

public:
    // The lists read again only after a change on the server, in declared order.
    enum CachedList {
        Organization,
        OrganizationForms,
        ProjectPlaces,
        ProjectTenab,
        ProjectRatio,
        ProjectIPR,
        StrategicPlan,
        OrganizationOO,
        OrganizationOOAuth,
        FinancialDonatorAndSource,
        CachedListCount
    };
    static constexpr int BasicListCount = 21;

    // Loads the basic lists at once, inside one connection bracket of `app`.
    explicit TdmDictionary(
        TdmAppSession& app, QObject* owner = nullptr, TDictionaryProgress* progress = nullptr);
    ~TdmDictionary() override;

    void loadOrganizations();
    void syncOrganization();
    void loadOrganizationsOO();
    void loadOrganizationsOOAuth();
    void loadOrganizationForms();
    void loadProjectPlaces();
    void loadProjectTenab();
    void loadProjectRatio();
    void loadProjectIPR();
    void loadFinancialDonatorAndSource();
    void loadStrategicPlan();
    void loadProjectBillCat();
    void loadProjectBillPha();
    void loadFinancialSourceGroup();
    void loadApproachTypes();
    void loadApproachVerdict();
    void loadProjectDeciAgency();
    void loadProjectDeciType();
    void loadProjectInciCoge();
    // A public loader by its name ("loadProjectIPR"); false when there is none.
    bool load(const QString& loader);

    // Image of an organization tree node; 0 for a top folder, an unknown id or any failure.
    int getOrgTreeImageIndex(qint64 ID) const;
    // Every cached list counts as never loaded.
    void ResetBuffer();

    bool loaded(CachedList list) const { return m_cache[list].loaded; }
    platform::DateTime loadTime(CachedList list) const { return m_cache[list].time; }

    // By name: "mdProjectStates", "dsFInancialSourceGroup"; null when unknown.
    platform::DataSet* table(const QString& name) const { return m_tables.value(name); }
    platform::DataSetModel* dataSource(const QString& name) const { return m_sources.value(name); }

    // The table shapes; columns by name as the server sends them.
    enum class Shape {
        CodeList,
        CodeListExternal,
        CodeListAudit,
        NameOnly,
        SourceType,
        Organization,
        OrganizationState,
        OrganizationOO,
        Donator,
        Source,
        Tree
    };
    // Whether a table carries the active-rows filter, and whether it is on from the start.
    enum class ActiveRows { None, Available, On };

private:
    // Declared before the tables, which register themselves here as they are made.
    QHash<QString, platform::DataSet*> m_tables;
    QHash<QString, platform::DataSetModel*> m_sources;

    platform::DataSet* make(
        const QString& name, const QString& source, Shape shape, ActiveRows active = ActiveRows::Available);

public:
    // Basic lists.
    platform::DataSet* const mdProjectStates
        = make(u"mdProjectStates"_s, u"dsProjectStates"_s, Shape::CodeList);
    platform::DataSet* const mdProjectTypes = make(u"mdProjectTypes"_s, u"dsProjectTypes"_s, Shape::CodeList);
    platform::DataSet* const mdOrganizationType
        = make(u"mdOrganizationType"_s, u"dsOrganizationType"_s, Shape::CodeList);
    platform::DataSet* const mdProjectPub = make(u"mdProjectPub"_s, u"dsProjectPub"_s, Shape::CodeList);
    platform::DataSet* const mdOrganizationIntf
        = make(u"mdOrganizationIntf"_s, u"dsOrganizationIntf"_s, Shape::NameOnly, ActiveRows::None);
    platform::DataSet* const mdApprVerdict = make(u"mdApprVerdict"_s, u"dsApprVerdict"_s, Shape::CodeList);
    platform::DataSet* const mdApprOOVerdict
        = make(u"mdApprOOVerdict"_s, u"dsApprOOVerdict"_s, Shape::CodeList);
    platform::DataSet* const mdProjectTimeSheetPha = make(
        u"mdProjectTimeSheetPha"_s, u"dsProjectTimeSheetPha"_s, Shape::CodeListExternal, ActiveRows::On);
    platform::DataSet* const mdProjectTaskSolve
        = make(u"mdProjectTaskSolve"_s, u"dsProjectTaskSolve"_s, Shape::CodeListAudit);
    platform::DataSet* const mdFinancialSourceGroup
        = make(u"mdFinancialSourceGroup"_s, u"dsFInancialSourceGroup"_s, Shape::CodeList);
    platform::DataSet* const mdProjectPlaces
        = make(u"mdProjectPlaces"_s, u"dsProjectPlaces"_s, Shape::CodeList);
    platform::DataSet* const mdApproachType = make(u"mdApproachType"_s, u"dsApproachType"_s, Shape::CodeList);
    platform::DataSet* const mdApproachVerdict
        = make(u"mdApproachVerdict"_s, u"dsApprocahVerdict"_s, Shape::CodeList);
    platform::DataSet* const mdProjectBillCat
        = make(u"mdProjectBillCat"_s, u"dsProjectBillCat"_s, Shape::CodeList, ActiveRows::On);
    platform::DataSet* const mdProjectBillPhase
        = make(u"mdProjectBillPhase"_s, u"dsProjectBillPhase"_s, Shape::CodeListExternal);
    platform::DataSet* const mdProjectDeciAgency
        = make(u"mdProjectDeciAgency"_s, u"dsProjectDeciAgency"_s, Shape::CodeListAudit);
    platform::DataSet* const mdProjectDeciType
        = make(u"mdProjectDeciType"_s, u"dsProjectDeciType"_s, Shape::CodeListAudit);
    platform::DataSet* const mdProjectInciCoge
        = make(u"mdProjectInciCoge"_s, u"dsProjectInciCoge"_s, Shape::CodeListAudit);
    platform::DataSet* const mdProjectTaskType
        = make(u"mdProjectTaskType"_s, u"dsProjectTaskType"_s, Shape::CodeList);
    platform::DataSet* const mdProjectPeriodType
        = make(u"mdProjectPeriodType"_s, u"dsProjectPeriodType"_s, Shape::CodeList);
    platform::DataSet* const mdBondState = make(u"mdBondState"_s, u"dsBondState"_s, Shape::CodeList);
    platform::DataSet* const mdSourceType
        = make(u"mdSourceType"_s, u"dsSourceType"_s, Shape::SourceType, ActiveRows::None);

    // Lists loaded on demand.
    platform::DataSet* const mdOrganization
        = make(u"mdOrganization"_s, u"dsOrganization"_s, Shape::Organization);
    platform::DataSet* const mdOrganizationState = make(
        u"mdOrganizationState"_s, u"dsOrganizationState"_s, Shape::OrganizationState, ActiveRows::None);
    platform::DataSet* const mdOrganizationOO
        = make(u"mdOrganizationOO"_s, u"dsOrganizationOO"_s, Shape::OrganizationOO);
    platform::DataSet* const mdOrganizationOOAuth
        = make(u"mdOrganizationOOAuth"_s, u"dsOrganizationOOAuth"_s, Shape::OrganizationOO, ActiveRows::None);
    platform::DataSet* const mdOrganizationForm
        = make(u"mdOrganizationForm"_s, u"dsOrganizationForm"_s, Shape::CodeList);
    platform::DataSet* const mdProjectTenab = make(u"mdProjectTenab"_s, u"dsProjectTenab"_s, Shape::CodeList);
    platform::DataSet* const mdProjectRatio = make(u"mdProjectRatio"_s, u"dsProjectRatio"_s, Shape::CodeList);
    platform::DataSet* const mdProjectIPR = make(u"mdProjectIPR"_s, u"dsProjectIPR"_s, Shape::CodeList);
    platform::DataSet* const mdFinancialDonator
        = make(u"mdFinancialDonator"_s, u"dsFInancialDonator"_s, Shape::Donator);
    platform::DataSet* const mdFinancialSource
        = make(u"mdFinancialSource"_s, u"dsFinancialSource"_s, Shape::Source);
    platform::DataSet* const mdFinancialDonatorTree
        = make(u"mdFinancialDonatorTree"_s, u"dsFinancialDonatorTree"_s, Shape::Tree);
    platform::DataSet* const mdStrategicPlanTree
        = make(u"mdStrategicPlanTree"_s, u"dsStrategicPlanTree"_s, Shape::Tree);

    // Copies for windows that need a cursor and selection of their own.
    platform::DataSet* const mdOrganizationProjectList = make(u"mdOrganizationProjectList"_s,
        u"dsOrganizationProjectList"_s, Shape::Organization, ActiveRows::None);
    platform::DataSet* const mdOrganizationProjectBudg = make(u"mdOrganizationProjectBudg"_s,
        u"dsOrganizationProjectBudg"_s, Shape::Organization, ActiveRows::None);
    platform::DataSet* const mdOrganizationContractList = make(u"mdOrganizationContractList"_s,
        u"dsOrganizationContractList"_s, Shape::Organization, ActiveRows::None);
    platform::DataSet* const mdFinancialDonatorTreeProjectList
        = make(u"mdFinancialDonatorTreeProjectList"_s, u"dsFinancialDonatorTreeProjectList"_s, Shape::Tree);
    platform::DataSet* const mdFInancialDonatorTreeProjectBudg
        = make(u"mdFInancialDonatorTreeProjectBudg"_s, u"dsFInancialDonatorTreeProjectBudg"_s, Shape::Tree);

private:
    struct CacheState {
        bool loaded = false;
        platform::DateTime time; // the server's change time seen at the last read
    };
    // A whole list read through its module's declared getResult; no store: sent without a value.
    using WholeRead
        = platform::ResultTable (*)(platform::ServerChannel&, const std::optional<QString>& store);
    struct Loader {
        QString logName;
        std::optional<CachedList> cached;
        QStringList changeTables;
        std::function<void(platform::ServerChannel&)> read; // none: the list stays empty
        std::function<void()> after; // the work after a read, not after a skipped one
    };

    // Shows a server error, logs any other failure under the loader's name; raises nothing.
    void guarded(const QString& logName, const std::function<void()>& work);
    void run(const Loader& loader);
    void loadBasicDictionary(TDictionaryProgress* progress);
    std::vector<Loader> basicLoaders();
    void loadBasic(const QString& logName);
    void fillSourceType();
    Loader plainLoader(const QString& logName, platform::DataSet* table, WholeRead read,
        const std::optional<QString>& store);
    Loader cachedLoader(const QString& logName, CachedList list, const QStringList& changeTables,
        std::function<void(platform::ServerChannel&)> read, std::function<void()> after = {});
    Loader cachedList(const QString& logName, CachedList list, const QString& changeTable,
        platform::DataSet* table, WholeRead read, const std::optional<QString>& store);
    Loader placesLoader();
    void addTreeRoot(platform::DataSet* tree, const QString& id, const QString& nameKey);
    void copyTree(platform::DataSet* copy);
    void firstAndSort(platform::DataSet* table, const QString& columns);

    TdmAppSession& m_app;
    std::array<CacheState, CachedListCount> m_cache {};
};

// The one instance, set while a user is logged in.
extern TdmDictionary* dmDictionary;
