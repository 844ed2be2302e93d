#pragma once

#include "app/u_LogFile.h"
#include "budget/u_YearPivot.h"
#include "platform/DataSet.h"

#include <QObject>

class TdmAppSession;

// The operating costs of one project version: its cost sources and their yearly items, read
// whole, patched row by row after each change, with unfiltered copies that the sums and the
// pivot read. The items table shows only the current source's items.
class TdmProjectCost : public QObject {
    Q_OBJECT
public:
    TdmProjectCost(QObject* Owner, TdmAppSession& app, qint64 ID, qint64 IDVer);

    void initModule() { }
    // Replaces both tables from the server; a failure is shown or logged, what was read stays.
    void loadCostPol();
    // Re-read one written row and merge it; failures reach the caller.
    void addCostSrc(qint64 ID);
    void updCostSrc(qint64 ID);
    void addCostPol(qint64 ID);
    void updCostPol(qint64 ID);
    // Delete on the server, then locally (a source with its items); a failed call changes nothing.
    void delCostSrc(qint64 ID);
    void delCostPol(qint64 ID);

    // Sums of the field over every item of the year (and type, and donor or financial source).
    double sumCostYearByTypeSrc(
        int Year, const QString& SrcType, const QString& FieldName, qint64 IDSrc) const;
    double sumCostYearByTypeDon(
        int Year, const QString& SrcType, const QString& FieldName, qint64 IDDon) const;
    double sumCostYearByType(int Year, const QString& SrcType, const QString& FieldName) const;
    double sumCostYear(int Year, const QString& FieldName) const;
    // The items by year under their source type and donor, a line per cost source.
    pivot::Table costPivot() const;

    qint64 IDProject() const { return m_id; }
    qint64 IDVersion() const { return m_idVer; }
    // The current source's id; 0 without one.
    qint64 currentSourceId() const;
    // Whether the source already has an item of the year other than `exceptItem`.
    bool hasYear(qint64 sourceId, int year, qint64 exceptItem) const;

    platform::DataSet* const mdCostSrc;
    platform::DataSet* const mdCostPol;
    platform::DataSet* const mdTempCostSrc;
    platform::DataSet* const mdTempCostPol;

signals:
    // The current source or item changed (the owner re-evaluates its actions).
    void scrolled();

private:
    // Sends a record holding only its id with the module's delRecord.
    template <class Client, class Record> void deleteOnServer(qint64 ID);
    void rebuildSrc();
    void rebuildPol();
    void sortTables();
    void filterItems(bool on);
    using Value = std::function<QVariant(const QString& column)>;
    using Match = std::function<bool(const Value& row)>;
    double sum(const Match& match, const QString& field) const;

    TdmAppSession& m_app;
    const qint64 m_id;
    const qint64 m_idVer;
};
