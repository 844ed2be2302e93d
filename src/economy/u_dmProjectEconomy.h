#pragma once

#include <QObject>
#include <QString>
#include <vector>

class TdmAppSession;
class TdmRegister;

// The data module behind the economy documents tab: one paged list per kind of document, each
// on its own server store, and the overview's store, which the tab resets with the others.
class TdmProjectEconomy : public QObject {
    Q_OBJECT
public:
    TdmProjectEconomy(TdmAppSession& app, QObject* Owner, qint64 ID, qint64 IDVer);

    // Empties the filter and order of every kind's store and of the overview's, in one
    // connection; reports its own failures.
    void initModule();
    // The list of a kind by its infix ("Con"); null for an unknown one.
    TdmRegister* list(const QString& infix) const;
    qint64 IDProject() const { return _iIDProject; }

private:
    TdmAppSession& m_app;
    const qint64 _iIDProject;
    const qint64 _iIDVersion; // kept; the lists hang on the project
    std::vector<TdmRegister*> m_lists; // in the order of the kinds
    TdmRegister* const m_overview;
};
