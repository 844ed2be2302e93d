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

class TdmAppSession;

namespace platform {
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
        = make(QStringLiteral("mdProjectStates"), QStringLiteral("dsProjectStates"), Shape::CodeList);
    platform::DataSet* const mdProjectTypes
        = make(QStringLiteral("mdProjectTypes"), QStringLiteral("dsProjectTypes"), Shape::CodeList);
    platform::DataSet* const mdOrganizationType
        = make(QStringLiteral("mdOrganizationType"), QStringLiteral("dsOrganizationType"), Shape::CodeList);
    platform::DataSet* const mdProjectPub
        = make(QStringLiteral("mdProjectPub"), QStringLiteral("dsProjectPub"), Shape::CodeList);
    platform::DataSet* const mdOrganizationIntf = make(QStringLiteral("mdOrganizationIntf"),
        QStringLiteral("dsOrganizationIntf"), Shape::NameOnly, ActiveRows::None);
    platform::DataSet* const mdApprVerdict
        = make(QStringLiteral("mdApprVerdict"), QStringLiteral("dsApprVerdict"), Shape::CodeList);
    platform::DataSet* const mdApprOOVerdict
        = make(QStringLiteral("mdApprOOVerdict"), QStringLiteral("dsApprOOVerdict"), Shape::CodeList);
    platform::DataSet* const mdProjectTimeSheetPha = make(QStringLiteral("mdProjectTimeSheetPha"),
        QStringLiteral("dsProjectTimeSheetPha"), Shape::CodeListExternal, ActiveRows::On);
    platform::DataSet* const mdProjectTaskSolve = make(
        QStringLiteral("mdProjectTaskSolve"), QStringLiteral("dsProjectTaskSolve"), Shape::CodeListAudit);
    platform::DataSet* const mdFinancialSourceGroup = make(
        QStringLiteral("mdFinancialSourceGroup"), QStringLiteral("dsFInancialSourceGroup"), Shape::CodeList);
    platform::DataSet* const mdProjectPlaces
        = make(QStringLiteral("mdProjectPlaces"), QStringLiteral("dsProjectPlaces"), Shape::CodeList);
    platform::DataSet* const mdApproachType
        = make(QStringLiteral("mdApproachType"), QStringLiteral("dsApproachType"), Shape::CodeList);
    platform::DataSet* const mdApproachVerdict
        = make(QStringLiteral("mdApproachVerdict"), QStringLiteral("dsApprocahVerdict"), Shape::CodeList);
    platform::DataSet* const mdProjectBillCat = make(QStringLiteral("mdProjectBillCat"),
        QStringLiteral("dsProjectBillCat"), Shape::CodeList, ActiveRows::On);
    platform::DataSet* const mdProjectBillPhase = make(
        QStringLiteral("mdProjectBillPhase"), QStringLiteral("dsProjectBillPhase"), Shape::CodeListExternal);
    platform::DataSet* const mdProjectDeciAgency = make(
        QStringLiteral("mdProjectDeciAgency"), QStringLiteral("dsProjectDeciAgency"), Shape::CodeListAudit);
    platform::DataSet* const mdProjectDeciType = make(
        QStringLiteral("mdProjectDeciType"), QStringLiteral("dsProjectDeciType"), Shape::CodeListAudit);
    platform::DataSet* const mdProjectInciCoge = make(
        QStringLiteral("mdProjectInciCoge"), QStringLiteral("dsProjectInciCoge"), Shape::CodeListAudit);
    platform::DataSet* const mdProjectTaskType
        = make(QStringLiteral("mdProjectTaskType"), QStringLiteral("dsProjectTaskType"), Shape::CodeList);
    platform::DataSet* const mdProjectPeriodType
        = make(QStringLiteral("mdProjectPeriodType"), QStringLiteral("dsProjectPeriodType"), Shape::CodeList);
    platform::DataSet* const mdBondState
        = make(QStringLiteral("mdBondState"), QStringLiteral("dsBondState"), Shape::CodeList);
    platform::DataSet* const mdSourceType = make(
        QStringLiteral("mdSourceType"), QStringLiteral("dsSourceType"), Shape::SourceType, ActiveRows::None);

    // Lists loaded on demand.
    platform::DataSet* const mdOrganization
        = make(QStringLiteral("mdOrganization"), QStringLiteral("dsOrganization"), Shape::Organization);
    platform::DataSet* const mdOrganizationState = make(QStringLiteral("mdOrganizationState"),
        QStringLiteral("dsOrganizationState"), Shape::OrganizationState, ActiveRows::None);
    platform::DataSet* const mdOrganizationOO
        = make(QStringLiteral("mdOrganizationOO"), QStringLiteral("dsOrganizationOO"), Shape::OrganizationOO);
    platform::DataSet* const mdOrganizationOOAuth = make(QStringLiteral("mdOrganizationOOAuth"),
        QStringLiteral("dsOrganizationOOAuth"), Shape::OrganizationOO, ActiveRows::None);
    platform::DataSet* const mdOrganizationForm
        = make(QStringLiteral("mdOrganizationForm"), QStringLiteral("dsOrganizationForm"), Shape::CodeList);
    platform::DataSet* const mdProjectTenab
        = make(QStringLiteral("mdProjectTenab"), QStringLiteral("dsProjectTenab"), Shape::CodeList);
    platform::DataSet* const mdProjectRatio
        = make(QStringLiteral("mdProjectRatio"), QStringLiteral("dsProjectRatio"), Shape::CodeList);
    platform::DataSet* const mdProjectIPR
        = make(QStringLiteral("mdProjectIPR"), QStringLiteral("dsProjectIPR"), Shape::CodeList);
    platform::DataSet* const mdFinancialDonator
        = make(QStringLiteral("mdFinancialDonator"), QStringLiteral("dsFInancialDonator"), Shape::Donator);
    platform::DataSet* const mdFinancialSource
        = make(QStringLiteral("mdFinancialSource"), QStringLiteral("dsFinancialSource"), Shape::Source);
    platform::DataSet* const mdFinancialDonatorTree = make(
        QStringLiteral("mdFinancialDonatorTree"), QStringLiteral("dsFinancialDonatorTree"), Shape::Tree);
    platform::DataSet* const mdStrategicPlanTree
        = make(QStringLiteral("mdStrategicPlanTree"), QStringLiteral("dsStrategicPlanTree"), Shape::Tree);

    // Copies for windows that need a cursor and selection of their own.
    platform::DataSet* const mdOrganizationProjectList = make(QStringLiteral("mdOrganizationProjectList"),
        QStringLiteral("dsOrganizationProjectList"), Shape::Organization, ActiveRows::None);
    platform::DataSet* const mdOrganizationProjectBudg = make(QStringLiteral("mdOrganizationProjectBudg"),
        QStringLiteral("dsOrganizationProjectBudg"), Shape::Organization, ActiveRows::None);
    platform::DataSet* const mdOrganizationContractList = make(QStringLiteral("mdOrganizationContractList"),
        QStringLiteral("dsOrganizationContractList"), Shape::Organization, ActiveRows::None);
    platform::DataSet* const mdFinancialDonatorTreeProjectList
        = make(QStringLiteral("mdFinancialDonatorTreeProjectList"),
            QStringLiteral("dsFinancialDonatorTreeProjectList"), Shape::Tree);
    platform::DataSet* const mdFInancialDonatorTreeProjectBudg
        = make(QStringLiteral("mdFInancialDonatorTreeProjectBudg"),
            QStringLiteral("dsFInancialDonatorTreeProjectBudg"), Shape::Tree);

private:
    struct CacheState {
        bool loaded = false;
        platform::DateTime time; // the server's change time seen at the last read
    };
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
    // `store` null: sent without a value.
    Loader plainLoader(
        const QString& logName, platform::DataSet* table, const QString& module, const QString& store);
    Loader cachedLoader(const QString& logName, CachedList list, const QStringList& changeTables,
        std::function<void(platform::ServerChannel&)> read, std::function<void()> after = {});
    Loader cachedList(const QString& logName, CachedList list, const QString& changeTable,
        platform::DataSet* table, const QString& module, const QString& store);
    Loader placesLoader();
    void addTreeRoot(platform::DataSet* tree, const QString& id, const QString& nameKey);
    void copyTree(platform::DataSet* copy);
    static void firstAndSort(platform::DataSet* table, const QString& columns);

    TdmAppSession& m_app;
    std::array<CacheState, CachedListCount> m_cache {};
};

// The one instance, set while a user is logged in.
extern TdmDictionary* dmDictionary;
