/*
 * Fills the demo database's base data: the code lists, the tree of organisations and the strategic
 * plan. It also supplies the rights and people as plain lists, and the helpers that move dates to
 * the demo day and insert rows. The parts are tied together by row IDs that are never looked up:
 * code lists rely on their rows getting IDs 1, 2, 3 and so on in the order written, and
 * demoProjects picks types, places, sources and plan actions by those same numbers. The tables
 * must therefore be empty when fillDemoTables runs, and it has to run before the projects are
 * added, because their investors are looked up by organisation name. The order and number of
 * entries in these lists are part of the data.
 */
#include "appserver/demo/DemoRows.h"

#include "appserver/store/Storage.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// A code list's rows in order; the first is the default one.
void codeRows(QSqlDatabase& db, const char* table, std::initializer_list<const char*> names)
{
    // Serves both as the stored sort order and as the test for the default row. It is not written
    // as the ID, yet the ID is expected to come out equal to it, which holds only in a table that
    // has had no rows before.
    int order = 1;
    for (const char* n : names) {
        // A table name cannot be bound as a parameter, so it is put into the SQL text; the name
        // shown to users is bound.
        run(db,
            u"INSERT INTO %1 (NAME, STATE, DEFAULT_VALUE, ORDER_FIELD) VALUES (?, 'A', ?, ?)"_s.arg(
                QLatin1String(table)),
            { s(n), order == 1 ? u"A"_s : u"N"_s, order });
        ++order;
    }
}

// Fills one more column of a list that codeRows has just written, matching values to rows by
// position: the first value goes to ID 1, the second to ID 2. It must come after codeRows for the
// same table and needs one value per row. An update whose ID does not exist changes nothing and
// goes unnoticed.
void setColumn(
    QSqlDatabase& db, const char* table, const char* column, std::initializer_list<const char*> values)
{
    qint64 id = 1;
    for (const char* v : values)
        run(db, u"UPDATE %1 SET %2 = ? WHERE ID = ?"_s.arg(QLatin1String(table), QLatin1String(column)),
            { s(v), id++ });
}

// Adds one organisation and returns its ID, which the caller passes as the parent of the units
// below it; parent 0 marks the top of the tree. The type is a row number of RO_SUBJ_TYPE as
// fillDemoTables writes it: 1 folder, 2 organisation, 3 department.
qint64 addOrg(QSqlDatabase& db, qint64 parent, int type, const char* name, const char* code = "")
{
    // The fixed ID_INTF of 2 is the second row of RO_SUBJ_INTF, the city's economic system;
    // addDemoVersion stores the same number with each project version.
    return run(db,
        u"INSERT INTO RO_SUBJ (ID_PARENT, ID_TYPE, BUSSINESS_NAME, CODE, ID_INTF, IS_OO, ECO_UCS_YES, STATE) "
        "VALUES (?, ?, ?, ?, 2, 'N', 'N', 'A')"_s,
        { parent, type, s(name), s(code) })
        .lastInsertId()
        .toLongLong();
}

// Builds the tree from the top down, since a unit needs its parent's ID. The names act as keys:
// the updates below and orgId find rows by BUSSINESS_NAME, so each must stay unique, and renaming
// one means changing it in the investors of demoProjects and the departments of demoPeople as
// well.
void fillOrganizations(QSqlDatabase& db)
{
    const qint64 city = addOrg(db, 0, 1, "Statutární město Kormidov");
    const qint64 office = addOrg(db, city, 2, "Magistrát města Kormidova", "MMK");
    run(db,
        u"UPDATE RO_SUBJ SET ICO = '00261234', DIC = 'CZ00261234', PHONE = '+420 555 100 100', "
        "EMAIL = 'podatelna@kormidov.cz', WEB = 'https://www.kormidov.cz' WHERE ID = ?"_s,
        { office });
    // These ten are also investors in demoProjects, so each spelling has to match there to the
    // letter, commas included.
    for (const char* dept : { "Kancelář primátora", "Odbor investic", "Odbor ekonomický", "Odbor dopravy",
             "Odbor školství, mládeže a sportu", "Odbor životního prostředí", "Odbor informatiky",
             "Odbor strategického rozvoje", "Odbor majetkový", "Odbor sociálních věcí" })
        addOrg(db, office, 3, dept);
    // The organizations the city founded sit in a folder of their own.
    const qint64 founded = addOrg(db, city, 1, "Organizace založené městem");
    const qint64 services = addOrg(db, founded, 2, "Technické služby Kormidov, p.o.", "TSK");
    addOrg(db, services, 3, "Úsek údržby komunikací");
    addOrg(db, services, 3, "Úsek veřejné zeleně");
    const qint64 sport = addOrg(db, founded, 2, "Sportovní zařízení Kormidov, p.o.", "SZK");
    run(db, u"UPDATE RO_SUBJ SET ICO = '70890749' WHERE ID = ?"_s, { sport });
    addOrg(db, sport, 3, "Správa sportovišť");
    addOrg(db, sport, 3, "Ekonomický úsek");
    // The police hang directly under the city, next to the office, and not in the folder of
    // founded organisations.
    const qint64 police = addOrg(db, city, 2, "Městská policie Kormidov", "MPK");
    addOrg(db, police, 3, "Oddělení prevence");
    // The same four departments are listed again in the loop below. A department added to only one
    // of the lists would have the IS_OO flag without a linked RO_SUBJ_OO row, or the row without
    // the flag.
    run(db,
        u"UPDATE RO_SUBJ SET IS_OO = 'A' WHERE BUSSINESS_NAME IN ('Odbor investic', 'Odbor ekonomický', "
        "'Odbor strategického rozvoje', 'Odbor dopravy')"_s);
    for (const char* oo :
        { "Odbor investic", "Odbor ekonomický", "Odbor strategického rozvoje", "Odbor dopravy" }) {
        // The two tables point at each other's side: the new row belongs to the office through
        // ID_ORG, and the department then gets the row's ID in ID_SUBJ_OO. The insert has to come
        // first, because that ID does not exist before it.
        const QVariant id
            = run(db, u"INSERT INTO RO_SUBJ_OO (BUSSINESS_NAME, STATE, ID_ORG, NAME) VALUES (?, 'A', ?, ?)"_s,
                { s(oo), office, u"Věcně příslušný útvar: "_s + s(oo) })
                  .lastInsertId();
        run(db, u"UPDATE RO_SUBJ SET ID_SUBJ_OO = ? WHERE BUSSINESS_NAME = ?"_s, { id, s(oo) });
    }
}

// Inserts one plan with its domains, goals and actions, each level keeping the ID of the row above
// it for its children. Nothing checks for an existing plan, so every call adds another complete
// one.
void fillStrategicPlan(QSqlDatabase& db, const DemoCalendar& calendar)
{
    const int from = calendar.year(2021);
    const int to = calendar.year(2030);
    const QVariant plan = run(db,
        u"INSERT INTO SP_PLAIN (NAME, YEAR_FROM, YEAR_TO, DESCRIPTION, STATE) VALUES (?, ?, ?, ?, 'A')"_s,
        { s("Strategický plán rozvoje města Kormidova %1–%2").arg(from).arg(to), from, to,
            s("Schválen zastupitelstvem města.") })
                              .lastInsertId();
    // There are seven goals in all, and with two actions each they make 14 actions. demoProjects
    // chooses plan actions as 1 + i % 14, so removing a goal here would leave projects pointing at
    // actions that do not exist, and adding one would leave its actions unused.
    const std::vector<std::pair<const char*, std::vector<const char*>>> domains = {
        { "Doprava a mobilita", { "Bezpečné a plynulé komunikace", "Udržitelná městská doprava" } },
        { "Vzdělávání a sport", { "Moderní školy a školky", "Sportoviště pro všechny" } },
        { "Životní prostředí", { "Čisté ovzduší a voda", "Zeleň ve městě" } },
        { "Veřejná správa", { "Otevřený a digitální úřad" } },
    };
    // Counts on across goals and domains instead of restarting, so the number in an action's name
    // equals its ID when the table was empty at the start.
    int action = 1;
    for (const auto& [domain, goals] : domains) {
        const QVariant d = run(
            db, u"INSERT INTO SP_DOMAIN (ID_PLAIN, NAME, STATE) VALUES (?, ?, 'A')"_s, { plan, s(domain) })
                               .lastInsertId();
        for (const char* goal : goals) {
            const QVariant g = run(
                db, u"INSERT INTO SP_GOAL (ID_DOMAIN, NAME, STATE) VALUES (?, ?, 'A')"_s, { d, s(goal) })
                                   .lastInsertId();
            // The first action of a goal is the preparation and the second the realisation, so odd
            // numbers prepare and even ones realise: goal 3 gets actions 5 and 6.
            for (int i = 0; i < 2; ++i, ++action)
                run(db, u"INSERT INTO SP_ACTION (ID_GOAL, NAME, STATE) VALUES (?, ?, 'A')"_s,
                    { g, s("Opatření %1: %2").arg(action).arg(i == 0 ? s("příprava") : s("realizace")) });
        }
    }
}

} // namespace

DemoCalendar DemoCalendar::madeOn(const QDate& day)
{
    // The shift is the number of years added to written dates, and it steps up on 1 October, not
    // at New Year. For 30 September 2026 three months later is still 2026, so the shift is 0; for
    // 1 October 2026 it is already January 2027, so the shift is 1. A day before October 2025
    // gives a negative shift.
    return { day.addMonths(3).year() - 2026, day };
}

// Limits a date to the past as seen from the demo day: the latest result is the day before it.
// With a demo day of 10 May, a wanted 1 June becomes 9 May, while a wanted 3 April stays.
QDate DemoCalendar::happened(const QDate& wanted, const QDate& from) const
{
    const QDate before = std::min(wanted, day.addDays(-1));
    // The lower bound is applied last and therefore wins over the upper one: a valid from date
    // later than yesterday is returned as it is. An invalid from means that there is no lower
    // bound.
    return from.isValid() ? std::max(before, from) : before;
}

// Runs one insert and returns the new row's ID, which callers store as the parent ID of budget
// lines, items and work sheets.
qint64 insertRow(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    // Kept as a named object because the ID is read from this statement's own query after it has
    // run.
    Prepared insert(db, sql, binds);
    return insert.query().lastInsertId().toLongLong();
}

// Joins the date and the time into text such as 2026-03-01 09:00:00.000. The time is taken over
// unchecked, so callers must give it in full with milliseconds for the stamps to keep one width
// and sort as text in time order.
QString demoStamp(const QDate& day, const char* time)
{
    return day.toString(Qt::ISODate) + QLatin1Char(' ') + QLatin1String(time);
}

// Moves a written date or timestamp by whole years: with a shift of 1, 2026-03-15 becomes
// 2027-03-15. The text must begin with a four-digit year. Month, day and time are copied
// unchanged, so 29 February should not be written here, as the shifted year may not have it.
QString DemoCalendar::at(const char* written) const
{
    const QString text = QString::fromLatin1(written);
    return QString::number(text.left(4).toInt() + shift) + text.mid(4);
}

// The catalogue of right codes, grouped under the headings shown for them. demoPeople gives the
// administrator every right found here, so a right added to a group reaches that account without
// another change.
std::vector<RightGroup> demoRightGroups()
{
    // Makes the three usual rights of a register from its stem: Place gives Role_Place_New,
    // Role_Place_Edit and Role_Place_Delete. The stem becomes part of the code, so changing it
    // also breaks the codes spelled out in demoPeople.
    auto crud = [](const char* stem) {
        const QString st = QLatin1String(stem);
        return std::vector<std::pair<QString, QString>> { { u"Role_%1_New"_s.arg(st), s("Nový záznam") },
            { u"Role_%1_Edit"_s.arg(st), s("Úprava záznamu") },
            { u"Role_%1_Delete"_s.arg(st), s("Archivace a obnova") } };
    };
    // Takes the first list by value, so it can append to its own copy and return it. Calls can be
    // nested, as the strategic plan does to join four sets of three rights into one group of
    // twelve.
    auto with
        = [](std::vector<std::pair<QString, QString>> list, std::vector<std::pair<QString, QString>> more) {
              list.insert(list.end(), more.begin(), more.end());
              return list;
          };
    return {
        { s("Správa systému"),
            { { u"Role_Admin"_s, s("Administrátor") }, { u"Role_I_Am_Contact"_s, s("Přístup do registrů") },
                { u"Role_I_Am_User"_s, s("Uživatel systému") },
                { u"Role_Notification"_s, s("Odesílání oznámení") } } },
        { s("Projekty"),
            { { u"Role_Project_Admin"_s, s("Správa projektů") },
                { u"Role_Project_Init_New"_s, s("Založení projektu") },
                { u"Role_Project_Economy_Edit"_s, s("Úprava ekonomických dokladů") },
                { u"Role_Project_Economy_View"_s, s("Prohlížení ekonomických dokladů") },
                { u"Role_Project_TimeSheet_Msp"_s, s("Harmonogram z MS Project") } } },
        { s("Smlouvy"),
            { { u"Role_Contract_New"_s, s("Založení smlouvy") },
                { u"Role_Contract_View"_s, s("Prohlížení smluv") } } },
        { s("Stanoviska"),
            with(crud("Approach"), { { u"Role_Approach_Person_Edit"_s, s("Oprávněné osoby") } }) },
        { s("Stanoviska věcně příslušných útvarů"),
            with(crud("Approach_OO"), { { u"Role_Approach_OO_Person_Edit"_s, s("Oprávněné osoby") } }) },
        { s("Kapitálový rozpočet"),
            with(crud("Capital"), { { u"Role_Capital_Project"_s, s("Projekty rozpočtu") } }) },
        { s("Kapitálový rozpočet útvarů"),
            with(crud("Capital_OO"), { { u"Role_Capital_OO_Project"_s, s("Projekty rozpočtu") } }) },
        { s("Kontakty"), crud("Contact") },
        { s("Organizace"), crud("Organization") },
        { s("Poskytovatelé zdrojů"), crud("Financial_Donator") },
        { s("Finanční zdroje"), crud("Financial_Source") },
        { s("Místa realizace"), crud("Place") },
        { s("Udržitelnost"), crud("Tenab") },
        { s("Podíly"), crud("Ratio") },
        { s("Integrovaný plán rozvoje"), crud("Ipr") },
        { s("Strategický plán"),
            with(with(with(crud("Strategic_Plan"), crud("Strategic_Plan_Domain")),
                     crud("Strategic_Plan_Goal")),
                crud("Strategic_Plan_Action")) },
    };
}

// The position in this list is an identity: demoProjects refers to people by it, and
// addDemoProject stores position + 1 as the user ID, so the editor at position 1 becomes user 2.
// New people belong at the end; inserting or removing one earlier would hand projects to others.
// fillDemoTeam finds four of them by login instead, so those logins must stay too.
std::vector<DemoPerson> demoPeople()
{
    // The base rights of an ordinary login. The assistant who only keeps the contacts deliberately
    // gets her own list without them.
    const QStringList user = { u"Role_I_Am_Contact"_s, u"Role_I_Am_User"_s, u"Role_Notification"_s };
    auto plus = [&](QStringList more) { return user + more; };
    // Some windows open only for their own right codes, which Role_Admin does not stand in for.
    QStringList everyRight;
    // Collected from the catalogue rather than written out, so the two cannot drift apart.
    for (const RightGroup& g : demoRightGroups()) {
        for (const auto& right : g.rights)
            everyRight << right.first;
    }
    // People of the city name a department from fillOrganizations in the eighth value and leave
    // the last two empty. People from outside leave the eighth empty and give their firm, and
    // where known its department, in the last two. An empty login goes with an empty list of
    // rights.
    return {
        { {}, s("Správce"), s("Systému"), {}, s("Správce systému"), s("spravce@kormidov.cz"),
            s("+420 555 100 199"), s("Odbor informatiky"), u"admin"_s, everyRight },
        { s("Ing."), s("Jan"), s("Novák"), {}, s("Referent přípravy investic"), s("jan.novak@kormidov.cz"),
            s("+420 555 100 201"), s("Odbor investic"), u"novak"_s,
            plus({ u"Role_Project_Init_New"_s, u"Role_Contract_View"_s, u"Role_Capital_OO_New"_s,
                u"Role_Capital_OO_Edit"_s, u"Role_Capital_OO_Delete"_s, u"Role_Capital_OO_Project"_s,
                u"Role_Project_TimeSheet_Msp"_s }) },
        { s("Mgr."), s("Petra"), s("Svobodová"), {}, s("Vedoucí odboru"), s("petra.svobodova@kormidov.cz"),
            s("+420 555 100 301"), s("Odbor ekonomický"), u"svobodova"_s,
            plus({ u"Role_Financial_Source_New"_s, u"Role_Financial_Source_Edit"_s,
                u"Role_Financial_Source_Delete"_s, u"Role_Financial_Donator_New"_s,
                u"Role_Financial_Donator_Edit"_s, u"Role_Financial_Donator_Delete"_s, u"Role_Capital_New"_s,
                u"Role_Capital_Edit"_s, u"Role_Project_Economy_View"_s }) },
        { s("Ing."), s("Tomáš"), s("Dvořák"), {}, s("Vedoucí oddělení silnic"), s("tomas.dvorak@kormidov.cz"),
            s("+420 555 100 401"), s("Odbor dopravy"), u"dvorak"_s,
            plus({ u"Role_Place_New"_s, u"Role_Place_Edit"_s, u"Role_Place_Delete"_s }) },
        { s("Bc."), s("Lucie"), s("Černá"), {}, s("Referentka"), s("lucie.cerna@kormidov.cz"),
            s("+420 555 100 501"), s("Odbor školství, mládeže a sportu"), u"cerna"_s, user },
        { s("Ing."), s("Martin"), s("Procházka"), s("Ph.D."), s("Vedoucí odboru"),
            s("martin.prochazka@kormidov.cz"), s("+420 555 100 801"), s("Odbor strategického rozvoje"),
            u"prochazka"_s,
            plus({ u"Role_Strategic_Plan_New"_s, u"Role_Strategic_Plan_Edit"_s, u"Role_Tenab_New"_s,
                u"Role_Tenab_Edit"_s, u"Role_Ratio_New"_s, u"Role_Ratio_Edit"_s, u"Role_Ipr_New"_s,
                u"Role_Ipr_Edit"_s }) },
        // Keeps the contacts without opening the registers.
        { {}, s("Jana"), s("Kučerová"), {}, s("Asistentka primátora"), s("jana.kucerova@kormidov.cz"),
            s("+420 555 100 101"), s("Kancelář primátora"), u"kucerova"_s,
            { u"Role_Contact_New"_s, u"Role_Contact_Edit"_s, u"Role_Contact_Delete"_s } },
        { s("Ing. arch."), s("Pavel"), s("Veselý"), {}, s("Architekt města"), s("pavel.vesely@kormidov.cz"),
            s("+420 555 100 202"), s("Odbor investic"), u"vesely"_s,
            plus({ u"Role_Project_Admin"_s, u"Role_Project_Economy_View"_s,
                u"Role_Project_Economy_Edit"_s }) },
        { s("Mgr."), s("Eva"), s("Horáková"), {}, s("Sociální pracovnice"), s("eva.horakova@kormidov.cz"),
            s("+420 555 100 901"), s("Odbor sociálních věcí"), {}, {} },
        { s("Ing."), s("Jiří"), s("Němec"), {}, s("Správce majetku"), s("jiri.nemec@kormidov.cz"),
            s("+420 555 100 951"), s("Odbor majetkový"), u"nemec"_s, user },
        { s("Ing."), s("Kateřina"), s("Marková"), {}, s("Referentka ochrany ovzduší"),
            s("katerina.markova@kormidov.cz"), s("+420 555 100 601"), s("Odbor životního prostředí"), {},
            {} },
        { s("Bc."), s("Ondřej"), s("Pokorný"), {}, s("Správce sítě"), s("ondrej.pokorny@kormidov.cz"),
            s("+420 555 100 701"), s("Odbor informatiky"), {}, {} },
        { s("Ing."), s("Zdeněk"), s("Král"), {}, s("Ředitel"), s("zdenek.kral@tskormidov.cz"),
            s("+420 555 200 100"), s("Úsek údržby komunikací"), {}, {} },
        { {}, s("Marie"), s("Benešová"), {}, s("Účetní"), s("marie.benesova@kormidov.cz"),
            s("+420 555 100 302"), s("Odbor ekonomický"), u"benesova"_s,
            plus({ u"Role_Project_Economy_Edit"_s, u"Role_Project_Economy_View"_s }) },
        { s("Mgr."), s("Lukáš"), s("Fiala"), {}, s("Projektový manažer"), s("lukas.fiala@kormidov.cz"),
            s("+420 555 100 203"), s("Odbor investic"), u"fiala"_s, plus({ u"Role_Project_Init_New"_s }) },
        // Contacts without a login: more of the city's people, and people of outside firms and offices.
        { s("Ing."), s("Radek"), s("Šimek"), {}, s("Referent investic"), s("radek.simek@kormidov.cz"),
            s("+420 555 100 205"), s("Odbor investic"), {}, {}, {}, {} },
        { {}, s("Hana"), s("Vávrová"), {}, s("Referentka dopravních staveb"), s("hana.vavrova@kormidov.cz"),
            s("+420 555 100 403"), s("Odbor dopravy"), {}, {}, {}, {} },
        { s("Mgr."), s("Tereza"), s("Kolářová"), {}, s("Vedoucí oddělení školství"),
            s("tereza.kolarova@kormidov.cz"), s("+420 555 100 503"), s("Odbor školství, mládeže a sportu"),
            {}, {}, {}, {} },
        { s("Ing."), s("Michal"), s("Doležal"), {}, s("Vedoucí odboru"), s("michal.dolezal@kormidov.cz"),
            s("+420 555 100 700"), s("Odbor informatiky"), {}, {}, {}, {} },
        { s("Bc."), s("Veronika"), s("Urbanová"), {}, s("Rozpočtářka"), s("veronika.urbanova@kormidov.cz"),
            s("+420 555 100 304"), s("Odbor ekonomický"), {}, {}, {}, {} },
        { s("Ing."), s("Josef"), s("Hruška"), {}, s("Vedoucí odboru"), s("josef.hruska@kormidov.cz"),
            s("+420 555 100 950"), s("Odbor majetkový"), {}, {}, {}, {} },
        { s("Mgr."), s("Alena"), s("Pospíšilová"), {}, s("Vedoucí odboru"),
            s("alena.pospisilova@kormidov.cz"), s("+420 555 100 900"), s("Odbor sociálních věcí"), {}, {}, {},
            {} },
        { s("Ing."), s("Karel"), s("Štěpánek"), {}, s("Referent odpadového hospodářství"),
            s("karel.stepanek@kormidov.cz"), s("+420 555 100 603"), s("Odbor životního prostředí"), {}, {},
            {}, {} },
        { s("Ing."), s("Barbora"), s("Kratochvílová"), {}, s("Koordinátorka strategie"),
            s("barbora.kratochvilova@kormidov.cz"), s("+420 555 100 802"), s("Odbor strategického rozvoje"),
            {}, {}, {}, {} },
        { s("PhDr."), s("Vladimír"), s("Šťastný"), {}, s("Tajemník"), s("vladimir.stastny@kormidov.cz"),
            s("+420 555 100 100"), s("Kancelář primátora"), {}, {}, {}, {} },
        { s("Ing."), s("Roman"), s("Kopecký"), {}, s("Vedoucí odboru"), s("roman.kopecky@kormidov.cz"),
            s("+420 555 100 400"), s("Odbor dopravy"), {}, {}, {}, {} },
        { {}, s("Simona"), s("Machová"), {}, s("Referentka evidence majetku"),
            s("simona.machova@kormidov.cz"), s("+420 555 100 952"), s("Odbor majetkový"), {}, {}, {}, {} },
        { {}, s("Petr"), s("Jelínek"), {}, s("Mistr údržby"), s("petr.jelinek@tskormidov.cz"),
            s("+420 555 200 110"), s("Úsek údržby komunikací"), {}, {}, {}, {} },
        { s("Ing."), s("Lenka"), s("Čermáková"), {}, s("Vedoucí úseku"), s("lenka.cermakova@tskormidov.cz"),
            s("+420 555 200 120"), s("Úsek veřejné zeleně"), {}, {}, {}, {} },
        { s("Mgr."), s("David"), s("Řezníček"), {}, s("Ředitel"), s("david.reznicek@sportkormidov.cz"),
            s("+420 555 300 100"), s("Správa sportovišť"), {}, {}, {}, {} },
        { {}, s("Monika"), s("Hájková"), {}, s("Ekonomka"), s("monika.hajkova@sportkormidov.cz"),
            s("+420 555 300 110"), s("Ekonomický úsek"), {}, {}, {}, {} },
        { s("Bc."), s("Tomáš"), s("Vlk"), {}, s("Strážník"), s("tomas.vlk@mpkormidov.cz"),
            s("+420 555 400 120"), s("Oddělení prevence"), {}, {}, {}, {} },
        { s("Ing."), s("Jaroslav"), s("Malý"), {}, s("Jednatel"), s("jaroslav.maly@stavbymorava.cz"),
            s("+420 517 619 320"), {}, {}, {}, s("Stavby Morava s.r.o."), s("Vedení společnosti") },
        { s("Ing."), s("Ivana"), s("Zemanová"), {}, s("Projektantka"), s("ivana.zemanova@projekcehajek.cz"),
            s("+420 533 205 696"), {}, {}, {}, s("Projekce Hájek s.r.o."), s("Projekce") },
        { {}, s("Aleš"), s("Kříž"), {}, s("Stavbyvedoucí"), s("ales.kriz@stavebnifirmakadlec.cz"),
            s("+420 536 728 486"), {}, {}, {}, s("Stavební firma Kadlec s.r.o."), s("Realizace") },
        { s("Mgr."), s("Klára"), s("Navrátilová"), {}, s("Advokátka"),
            s("klara.navratilova@advokatnikancelar.cz"), s("+420 539 774 339"), {}, {}, {},
            s("Advokátní kancelář Šimková a partneři"), {} },
        { s("Ing."), s("Miroslav"), s("Bartoš"), {}, s("Dotační manažer"),
            s("miroslav.bartos@poradenstvipro.cz"), s("+420 512 114 919"), {}, {}, {},
            s("Poradenství pro dotace Zelenka s.r.o."), s("Dotace") },
        { s("Ing."), s("Stanislav"), s("Vondráček"), {}, s("Vedoucí odboru"),
            s("stanislav.vondracek@kr-vysocina.cz"), s("+420 564 602 100"), {}, {}, {},
            s("Krajský úřad Kraje Vysočina"), s("Odbor regionálního rozvoje") },
        { s("Mgr."), s("Jitka"), s("Pavlíková"), {}, s("Referentka"), s("jitka.pavlikova@kr-vysocina.cz"),
            s("+420 564 602 250"), {}, {}, {}, s("Krajský úřad Kraje Vysočina"), s("Odbor dopravy") },
        { s("Ing."), s("Filip"), s("Říha"), s("Ph.D."), s("Technický dozor"),
            s("filip.riha@inzenyrskakancelar.cz"), s("+420 585 576 926"), {}, {}, {},
            s("Inženýrská kancelář Holub s.r.o."), {} },
    };
}

void fillDemoTables(QSqlDatabase& db, const DemoCalendar& calendar)
{
    // Project states carry explicit IDs in steps of ten, because demoProjects computes them as 10
    // * (1 + i % 4) and projectDates switches on them. The text before the colon is the ID and,
    // divided by ten, the sort order: 20 becomes the second state. Only 10 is the default.
    for (const char* state : { "10:Nový", "20:Příprava", "30:Realizace", "40:Ukončený" }) {
        const QStringList p = s(state).split(QLatin1Char(':'));
        run(db,
            u"INSERT INTO PP_PROJ_STATE (ID, NAME, STATE, DEFAULT_VALUE, ORDER_FIELD) VALUES (?, ?, 'A', ?, ?)"_s,
            { p.at(0).toLongLong(), p.at(1), p.at(0) == QLatin1String("10") ? u"A"_s : u"N"_s,
                p.at(0).toInt() / 10 });
    }
    // The length of this list is tied to demoProjects, which takes 1 + i % 4 as the type. The same
    // holds for the public support, place, sustainability, ratio and IPR lists below, with 3, 7,
    // 3, 4 and 3 rows.
    codeRows(db, "PP_PROJ_TYPE",
        { "Investiční projekt", "Neinvestiční projekt", "Dotační projekt", "Grantový projekt" });
    // The order gives the type numbers that addOrg is called with, so a new type can only be
    // appended.
    codeRows(db, "RO_SUBJ_TYPE", { "Složka", "Organizace", "Útvar" });
    codeRows(db, "PP_PROJ_PUB", { "Bez veřejné podpory", "Veřejná podpora", "Podpora de minimis" });
    codeRows(db, "RO_SUBJ_INTF",
        { "Bez rozhraní", "Ekonomický systém města", "Ekonomický systém příspěvkových organizací" });
    codeRows(db, "PP_APPR_VERDICT", { "Souhlasné", "Souhlasné s výhradou", "Nesouhlasné", "Bez stanoviska" });
    codeRows(db, "PP_OO_APPR_VERDICT", { "Doporučeno", "Doporučeno s výhradou", "Nedoporučeno" });
    codeRows(db, "PP_TS_PHA",
        { "Přípravná fáze", "Projektová dokumentace", "Výběrové řízení", "Realizace", "Kolaudace",
            "Udržitelnost" });
    setColumn(db, "PP_TS_PHA", "EXTERNAL_SRC", { "N", "N", "N", "N", "N", "A" });
    codeRows(db, "PP_TASK_SOLVE", { "Nový", "Rozpracovaný", "Vyřešený", "Zrušený" });
    codeRows(db, "FS_GROUP",
        { "Vlastní zdroje města", "Dotace Evropské unie", "Státní dotace", "Krajské dotace", "Úvěry" });
    codeRows(db, "PP_PROJ_PLACE",
        { "Kormidov - centrum", "Kormidov - Horní Předměstí", "Kormidov - Dolní Ves", "Kormidov - Zahrádky",
            "Kormidov - Nové Město", "Celé město", "Mimo území města" });
    setColumn(db, "PP_PROJ_PLACE", "CODE", { "KC", "HP", "DV", "ZA", "NM", "CM", "MU" });
    codeRows(db, "PP_PROJ_TENAB", { "Bez udržitelnosti", "Udržitelnost 5 let", "Udržitelnost 10 let" });
    codeRows(db, "PP_PROJ_RATIO",
        { "Podíl města 100 %", "Podíl města 50 %", "Podíl města 15 %", "Podíl města 10 %" });
    codeRows(db, "PP_PROJ_IPR", { "Mimo IPRM", "IPRM Centrum", "IPRM Sídliště Zahrádky" });
    codeRows(db, "PP_APPROACH_TYPE", { "Stanovisko odboru", "Stanovisko komise", "Stanovisko rady" });
    codeRows(db, "PP_BILL_CAT", { "Investiční výdaje", "Neinvestiční výdaje", "Příjmy" });
    codeRows(db, "PP_BILL_PHA", { "Příprava", "Realizace", "Udržitelnost" });
    // Only the second phase, the realisation, is external. This pairs with the flags of FS_SRC
    // below: sources 2 to 5 are external and demoProjects puts them in phase 2, while the city's
    // sources 1 and 6 go to phases 1 and 3.
    setColumn(db, "PP_BILL_PHA", "EXTERNAL_SRC", { "N", "A", "N" });
    codeRows(db, "PP_DECI_AGENCY", { "Rada města", "Zastupitelstvo města", "Primátor" });
    codeRows(db, "PP_DECI_TYPE", { "Usnesení", "Rozhodnutí", "Souhlas" });
    codeRows(db, "PP_INCI_COGE", { "Nízká", "Střední", "Vysoká", "Kritická" });
    codeRows(db, "PP_TASK_TYPE", { "Úkol", "Kontrola", "Schůzka" });
    // A repeating task's period counts days, months or years.
    codeRows(db, "PP_PERIOD_TYPE", { "Dny", "Měsíce", "Roky" });
    codeRows(db, "PP_BOND_STATE", { "Návrh", "Uzavřený", "Plněný", "Splněný", "Ukončený" });
    codeRows(db, "RO_SUBJ_FORM",
        { "Příspěvková organizace", "Akciová společnost", "Společnost s ručením omezeným",
            "Obecně prospěšná společnost", "Spolek" });
    codeRows(db, "FS_DON",
        { "Statutární město Kormidov", "Evropská unie", "Ministerstvo pro místní rozvoj",
            "Kraj Kormidovský" });
    codeRows(db, "FS_SRC",
        { "Rozpočet města", "Integrovaný regionální operační program", "Operační program Životní prostředí",
            "Program podpory regionů", "Krajský dotační program", "Úvěr od banky" });
    // These values are row numbers in FS_DON, and those on the next line in FS_GROUP. The fourth
    // source, for example, comes from donor 3, the ministry, and belongs to group 3, the state
    // subsidies. Reordering either list silently reassigns the sources.
    setColumn(db, "FS_SRC", "ID_DON", { "1", "2", "2", "3", "4", "1" });
    setColumn(db, "FS_SRC", "ID_GROUP", { "1", "2", "2", "3", "4", "5" });
    setColumn(db, "FS_SRC", "EXTERNAL_SRC", { "N", "A", "A", "A", "A", "N" });
    // Comes after the code lists because the organisations refer to rows of RO_SUBJ_TYPE and
    // RO_SUBJ_INTF by number.
    fillOrganizations(db);
    fillStrategicPlan(db, calendar);
}

// Gives other code access to the plan alone. fillDemoTables already inserts one, so calling both
// on the same database leaves two plans, the second with higher action IDs than demoProjects uses.
void fillDemoStrategicPlan(QSqlDatabase& db, const DemoCalendar& calendar)
{
    fillStrategicPlan(db, calendar);
}

} // namespace appserver
