#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace appserver {

struct RightGroup {
    QString name;
    std::vector<std::pair<QString, QString>> rights; // code, name
};

struct DemoPerson {
    QString degreeBefore, name, surname, degreeAfter, position, email, phone, department, login;
    QStringList rights;
    QString organization = {}; // a firm's names when there is no department
    QString organizationUnit = {};
};

std::vector<RightGroup> demoRightGroups();
std::vector<DemoPerson> demoPeople();
// The organization tree and every code list.
void fillDemoTables(QSqlDatabase& db);
// Projects and contracts; after the people, who own and manage them.
void fillDemoProjects(QSqlDatabase& db);
void fillDemoStrategicPlan(QSqlDatabase& db);
// The address book: external firms, and the personnel database (after the people).
void fillDemoExternalOrganizations(QSqlDatabase& db);
void fillDemoEmployees(QSqlDatabase& db);
// Accounting documents of every kind on ten projects, hand-entered and imported; after the projects.
void fillDemoEconomy(QSqlDatabase& db);

} // namespace appserver
