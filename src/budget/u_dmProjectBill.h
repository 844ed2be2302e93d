#pragma once

#include "budget/u_YearPivot.h"
#include "platform/DataSet.h"

#include <QObject>
#include <functional>

class TdmAppSession;
class TdmDictionary;
class TPagination;

// One project version's budget as the budget tab shows it: the paged budget versions, under the
// current version its financing source lines, their items per year and the items' coverage lines
// (each level filtered to its parent's current row, with unfiltered copies for the sums), the
// paged opinions of the sectoral departments and the flattened version the table view edits.
// Every budget call but the cards' own loads and saves goes through here.
class TdmProjectBill : public QObject {
    Q_OBJECT
public:
    static inline const QString DefaultBillSort = u"ID_CAT;ID_FS_DON;ID_FS_SRC;EXTERNAL_SRC;POL_YEAR"_s;
    static inline const QString SourceSort = u"ID_CAT;EXTERNAL_SRC;ID_DON;ID_SRC"_s;
    static constexpr int PageRows = 25;

    // `ID` the project, `IDVer` its version; the code-list cache feeds the looked-up names.
    TdmProjectBill(TdmAppSession& app, qint64 ID, qint64 IDVer, QObject* owner = nullptr,
        TdmDictionary* dictionary = nullptr);
    ~TdmProjectBill() override;

    // What the owning tab does when asked.
    std::function<void()> onUpdateControls;
    std::function<void()> onResetBillFull;

    qint64 IDProject() const { return m_id; }
    qint64 IDVersion() const { return m_idVer; }

    platform::DataSet* const mdProjectBill;
    platform::DataSet* const mdProjectBillAll;
    platform::DataSet* const mdBillSrc;
    platform::DataSet* const mdBillPol;
    platform::DataSet* const mdBillCov;
    platform::DataSet* const mdTempBillSrc;
    platform::DataSet* const mdTempSrc;
    platform::DataSet* const mdTempBillPol;
    platform::DataSet* const mdProjectBillAppr;
    platform::DataSet* const mdBillFull;
    platform::DataSet* const mdProjectAction;
    TPagination* const pgntnProjectBill;
    TPagination* const pgntnProjectBillAppr;

    QString BillSort = DefaultBillSort;

    void initModule();
    void ProjectBillSetOrder(const QString& Field, Qt::SortOrder Order);

    // The version operations: the answer's position. Failures reach the caller.
    qint64 newBill(qint64 IDVer, qint64 IdBudg, bool CopyPol, bool CopyCov, bool CopyPrefin);
    qint64 lockBill(qint64 IDBill);
    qint64 disableBill(qint64 IDBill);
    qint64 enableBill(qint64 IDBill);

    platform::DataSet* getAllRecordsBill();

    // The three levels under the current version; failures are shown or logged, never raised.
    void loadBillPol();

    // After a card saved one record, or the user deleted one: re-read or cascade. Failures reach
    // the caller.
    void addBillSrc(qint64 ID);
    void updBillSrc(qint64 ID);
    void delBillSrc(qint64 ID);
    void addBillPol(qint64 ID);
    void updBillPol(qint64 ID);
    void delBillPol(qint64 ID);
    void addCovPol(qint64 ID);
    void updCovPol(qint64 ID);
    void delCovPol(qint64 ID);

    // The server moves the item one year forward or back; the items are read again.
    void pushPolYear(qint64 ID);
    void popPolYear(qint64 ID);

    // Sums of an amount column over all items of the version (the unfiltered copy).
    double sumBillYear(int Year, const QString& FieldName) const;
    double sumBillYearByCat(int Year, qint64 IDCat, const QString& FieldName) const;
    double sumBillYearByCatType(
        int Year, qint64 IDCat, const QString& SrcType, const QString& FieldName) const;
    double sumBillYearByCatTypeDon(
        int Year, qint64 IDCat, const QString& SrcType, qint64 IDDon, const QString& FieldName) const;
    double sumBillYearByCatTypeSrc(
        int Year, qint64 IDCat, const QString& SrcType, qint64 IDSrc, const QString& FieldName) const;

    // The source lines by category, source type and donor against the years of the items, each
    // line with its own items' amounts of the column.
    pivot::Table billPivot(const QString& FieldName = u"COST_REQ"_s) const;

    void loadFullBill();
    void loadFullAction();
    void saveFullBill();

    // The current version's ID; 0 without a row.
    qint64 currentBill() const;

private:
    template <class F> void merging(F&& change);
    void versionScrolled();
    void sourceScrolled();
    void itemScrolled();
    void setItemFilter(bool on);
    void setCoverFilter(bool on);
    void rebuildSourceCopies();
    void rebuildItemCopy();
    void sortSources();
    void reloadCurrentItem();
    void restorePosition(platform::DataSet* table, int row);
    void ownerUpdateControls();
    template <class Proxy>
    void pageEvents(TPagination* pager, const QString& filterField, std::function<QString()> filterValue,
        const QString& logName);

    TdmAppSession& m_app;
    TdmDictionary* m_dictionary;
    const qint64 m_id;
    const qint64 m_idVer;
    bool m_itemsFiltered = false;
    bool m_coversFiltered = false;
    int m_quiet = 0; // scrolls while the tables are rebuilt do not cascade
};
