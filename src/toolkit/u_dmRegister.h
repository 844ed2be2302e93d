#pragma once

#include "lists/u_Pagination.h"
#include "platform/DataSet.h"
#include "platform/ResultTable.h"
#include "server/u_Sort.h"
#include "toolkit/u_RegisterDecl.h"

#include <QObject>
#include <QPointer>
#include <memory>

class TdmAppSession;
class TFiltrList;

// The data module of a register: pages the server list of its store into the page table,
// sends the order, archives and renews, and reads the whole list for export. Created by its
// window, which it asks to re-evaluate its actions after every page move and scroll.
class TdmRegister : public QObject {
    Q_OBJECT
public:
    static constexpr int RecordPerPage = 25;

    // Tabs give the project's and version's ids; the scope filter uses them. A picker's list
    // reads the picker's store where the register has one.
    TdmRegister(const registers::Declaration& declaration, TdmAppSession& app, QObject* owner = nullptr,
        qint64 IDProject = -1, qint64 IDVersion = -1, bool asDialog = false);
    ~TdmRegister() override;

    const registers::Declaration& declaration() const { return m_decl; }
    TdmAppSession& app() const { return m_app; }
    platform::DataSet* md() const { return m_md; }
    platform::DataSet* mdAll() const { return m_mdAll; }
    // The search panel's one row: its full text and lookup ids.
    platform::DataSet* mdFiltr() const { return m_mdFiltr; }
    TPagination* pgntn() const { return m_pgntn; }
    // The stores of this module's calls, by its mode.
    const QString& listStore() const { return m_listStore; }
    const QString& countStore() const { return m_countStore; }
    const QString& saveStore() const { return m_saveStore; }
    // A detail list filters by the master table's current ID (-1 without a row).
    void setMaster(platform::DataSet* master) { m_master = master; }
    platform::DataSet* master() const { return m_master; }
    // The id the list hangs on: project, version or master row; -1 without one.
    qint64 scopeKey() const;

    // Empties the server's filter and order of the store; reports its own failures.
    void initModule();
    // The same, raising its failure (a host resetting several stores at once).
    void resetStore();
    // Its two halves, for a host that sends every store's filter before any order.
    void resetFilter();
    void resetOrder();
    // Clears the panel's text and sets its lookup ids to -1.
    void initFiltr();
    // Sends the panel's conditions as the store's filter (a list under a parent sends them with
    // the parent's id on its next page). Raises.
    void SetFiltr();
    // A field of the search panel's row; null without one.
    QVariant filterValue(const QString& column) const;
    // One-column order. Raises.
    void SetOrder(const QString& Field, TSorting Order);
    // Archive and renew; the server's position of the row. Raise.
    qint64 del(qint64 ID);
    qint64 undel(qint64 ID);
    // A record made outside the dialog (from a pick) added on the list's store; its position. Raises.
    qint64 add(const wire::Record& record);
    // The whole list in the server's filter and order; what it holds after a failure otherwise.
    platform::DataSet* getAllRecords();

    // Sends the list's own filter again, to the store the dialog saves on, in a connection of its
    // own: before a save whose answered position depends on it (see sendOwnFilter).
    void resendFilter();
    // The page note's text of the last page move.
    QString note() const { return m_note; }

    // The current row's id, read as the windows read it.
    qint64 currentId() const;
    QString currentState() const;

signals:
    void updateControlsRequested();
    void noteChanged(const QString& text);

private:
    void BeginPage();
    void GetRecordCount(int& RecordCount);
    void GetRecords(int From, int Count, platform::DataSet* DataSet);
    void EndPage();
    void sendScope();
    // The parent's id (and the search) as the filter of a list under a parent; null otherwise.
    std::unique_ptr<TFiltrList> scopeFilter() const;
    void sendOwnFilter(TRegisterProxy& proxy, const QString& store);
    // The search panel's conditions; only those always sent (the list's opening filter).
    void addSearchConditions(TFiltrList& filter, bool alwaysOnly) const;
    qint64 write(TRegisterProxy::Write kind, qint64 ID);
    void freeProxy();

    const registers::Declaration& m_decl;
    TdmAppSession& m_app;
    const qint64 m_idProject;
    const qint64 m_idVersion;
    const QString m_listStore;
    const QString m_countStore;
    const QString m_saveStore;
    platform::DataSet* const m_md;
    platform::DataSet* const m_mdAll;
    platform::DataSet* const m_mdFiltr;
    TPagination* const m_pgntn;
    QPointer<platform::DataSet> m_master;
    std::unique_ptr<TRegisterProxy> m_proxy; // from begin-page to end-page only
    platform::ResultTable m_whole; // an unpaged list's set, from its count to its end-page
    bool m_pageBracket = false;
    QString m_note;
};
