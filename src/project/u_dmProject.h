#pragma once

#include "server/JsonCodec.h"
#include "toolkit/u_RegisterDecl.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

class TdmAppSession;
class TdsnProjectClient;
class TFiltrList;
namespace platform {
class DataSet;
class ResultTable;
}

// The data module of the project list: the four filter records that the filter panels edit and
// the unit and section lists beside them, the filters they make and send, the two paged lists
// (projects and contracts) as registers, and the versions and actions of the current project.
class TdmProject : public QObject {
    Q_OBJECT
public:
    explicit TdmProject(TdmAppSession& app, QObject* owner = nullptr);
    ~TdmProject() override;

    // Sends the default filters and the newest-first order of both lists, loads the code lists
    // the filter panels show. Reports its own failures.
    void initModule();

    void initListFiltr();
    void initBudgFiltr();
    void initCostFiltr();
    void initContractFiltr();

    // The filters of the records as they stand.
    std::unique_ptr<TFiltrList> ProjectListFiltr() const;
    std::unique_ptr<TFiltrList> ProjectContractFiltr() const;
    std::unique_ptr<TFiltrList> ProjectCostFiltr() const;
    // The financing tab's main list and, for a section above 0, the section's own list.
    void ProjectBudgFiltr(int iSekce, TFiltrList& main, TFiltrList& section) const;

    // Send one tab's filter; failures are shown or logged here.
    void ProjectListSetFiltr();
    void ProjectContractSetFiltr();
    void ProjectCostSetFiltr();
    void ProjectBudgSetFiltr(int iSekce);

    // The versions of the project row current in `list`, and the actions of its version.
    void LoadProjectVer(const platform::DataSet& list);
    void LoadProjectActions(const platform::DataSet& list);

    // The report answers: one row per project version with financing sums (the section's own
    // for a section above 0), with operating-cost sums, and the financing sources of a project.
    void LoadProjectBudg(qint64 BudgYear, int Sekce);
    void LoadProjectCost(qint64 CostYear);
    void LoadProjectSource(qint64 ID);

    // The two paged lists; the window adds its commands before it shows them.
    registers::Declaration& projectList() { return m_projectDecl; }
    registers::Declaration& contractList() { return m_contractDecl; }
    TdmAppSession& app() const { return m_app; }

    platform::DataSet* const mdFiltrList;
    platform::DataSet* const mdFiltrBudg;
    platform::DataSet* const mdFiltrCost;
    platform::DataSet* const mdFiltrContract;
    platform::DataSet* const mdProjectSubjList;
    platform::DataSet* const mdSubjBudg;
    platform::DataSet* const mdContractSubjList;
    platform::DataSet* const mdSekce;
    platform::DataSet* const mdProjectVer;
    platform::DataSet* const mdGetProjectListFin;
    platform::DataSet* const mdGetProjectListCost;
    platform::DataSet* const mdGetProjectSources;
    platform::DataSet* const mdProjectAction;

private:
    void load(platform::DataSet& target, const QString& logName, const std::function<void()>& before,
        const std::function<platform::ResultTable(TdsnProjectClient&)>& call);
    void send(const TFiltrList& filter, const QString& store, const QString& logName);
    // The filter a list was last loaded with; the panel's own until one was sent.
    std::unique_ptr<TFiltrList> shownFilter(const QString& store, std::unique_ptr<TFiltrList> panel) const;

    TdmAppSession& m_app;
    std::map<QString, wire::Json> m_sentFilters;
    registers::Declaration m_projectDecl;
    registers::Declaration m_contractDecl;
};
