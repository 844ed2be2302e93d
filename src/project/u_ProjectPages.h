#pragma once

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QFormLayout;
class QTabWidget;
class QWidget;

using namespace Qt::StringLiterals;

// The pages by object name: the project's three, and the contract's two.
inline const QString PageProject = u"tsProjectInfo"_s;
inline const QString PageDetail = u"tsProjectDetail"_s;
inline const QString PagePeople = u"tsProjectPersonal"_s;
inline const QString PageContract = u"tsContractInfo"_s;
inline const QString PageContractPeople = u"tsContractPersonal"_s;

// The project and contract looks of the detail tab and the dialog: which of their pages (by
// object name) show, and which one is in front.
void showPages(QTabWidget* pages, const QStringList& shown);
void activatePage(QTabWidget* pages, const QString& name);
// A new page with its name and hint; a page of labelled fields from the top down.
QWidget* addPage(QTabWidget* pages, const QString& title, const QString& name, const QString& hint = {});
QFormLayout* addFormPage(
    QTabWidget* pages, const QString& title, const QString& name, const QString& hint = {});
// A page of people: one group per (title, person) from `group`, from the top down.
using PersonGroup = std::function<QWidget*(const QString& title, const QString& person)>;
void addPeoplePage(QTabWidget* pages, const QString& name,
    const std::vector<std::pair<QString, QString>>& people, const PersonGroup& group,
    const QString& hint = {});
// The contract's people: the department head and the person responsible.
void addContractPeoplePage(QTabWidget* pages, const PersonGroup& group);
