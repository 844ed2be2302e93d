/*
 * Writes demo parties and addenda into PP_PROJ_SUBJ and PP_PROJ_ADDITION for the versions of
 * category 2 projects. It first reads the versions and the active external firms into memory, then
 * walks the versions with a running number n. The mix of parties, the choice of firms and the
 * number of addenda all follow from n, so the same database and day give the same rows.
 * RO_EXT_SUBJ has to be filled beforehand: with no active firm there, nothing is written at all.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QDate>
#include <QSqlQuery>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

// The contracts' parties and addenda, on every version of every contract: the city itself as the
// system keeps it on half of them, one to three firms of the external register copied as they
// stand, and an archived party now and then; up to three addenda after the contract's start, those
// signed before the demo day.
void fillDemoContracts(QSqlDatabase& db, const QDate& today)
{
    QSqlQuery contracts = run(db,
        u"SELECT v.ID, substr(v.START_DATE, 1, 10), COALESCE(v.CREATE_ID_AUTH, 1), "
        "COALESCE(v.CREATE_TIME, v.START_DATE) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID "
        "WHERE p.ID_CAT = 2 ORDER BY v.ID"_s);
    // The versions are copied out before the first insert, so the select has been read to its end
    // when the same connection starts writing.
    std::vector<std::tuple<qint64, QDate, qint64, QString>> versions;
    while (contracts.next())
        versions.emplace_back(contracts.value(0).toLongLong(),
            QDate::fromString(contracts.value(1).toString(), Qt::ISODate), contracts.value(2).toLongLong(),
            contracts.value(3).toString());
    std::vector<qint64> firms;
    QSqlQuery active = run(db, u"SELECT ID FROM RO_EXT_SUBJ WHERE STATE = 'A' ORDER BY ID"_s);
    while (active.next())
        firms.push_back(active.value(0).toLongLong());
    if (firms.empty())
        return;
    const QVariant city = scalar(
        db, u"SELECT ID FROM RO_SUBJ WHERE BUSSINESS_NAME = ?"_s, { u"Magistrát města Kormidova"_s });
    const char* const names[] = { "Dodatek č. 1 – změna termínu plnění", "Dodatek č. 2 – navýšení ceny díla",
        "Dodatek č. 3 – vícepráce a méněpráce" };
    int n = 0;
    for (const auto& [version, start, author, created] : versions) {
        ++n;
        // Odd n get the city. A database without that RO_SUBJ row still gets its firms and
        // addenda.
        if (n % 2 == 1 && city.isValid())
            run(db,
                u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, ID_FORM, "
                u"BUSSINESS_NAME, "
                "ICO, DIC, PHONE, EMAIL, WEB, ADDRESS, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, "
                "CHANGE_TIME) VALUES (?, ?, 'N', 'MEMB', -1, ?, '00284891', 'CZ00284891', '+420 555 100 "
                "100', "
                "'podatelna@kormidov.cz', 'www.kormidov.cz', ?, 'A', ?, ?, ?, ?)"_s,
                { version, city, u"Statutární město Kormidov"_s, u"Radniční náměstí 1, 700 30 Kormidov"_s,
                    author, created, author, created });
        for (int f = 0; f < 1 + n % 3; ++f) {
            // With 20 firms and n = 2, the three firms are those at indexes 14, 19 and 4.
            const qint64 firm = firms[size_t(n * 7 + f * 5) % firms.size()];
            // For n = 5 there are three firms and the second is archived; n = 15 has a single
            // firm, so nothing is archived there.
            const bool archived = f == 1 && n % 5 == 0;
            run(db,
                u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, ID_FORM, "
                u"BUSSINESS_NAME, "
                "ICO, DIC, PHONE, GSM, FAX, EMAIL, WEB, ADDRESS, STATE, CREATE_ID_AUTH, CREATE_TIME, "
                "CHANGE_ID_AUTH, CHANGE_TIME) SELECT ?, o.ID, 'A', 'MEMB', o.ID_FORM, "
                "substr(o.BUSSINESS_NAME, "
                "1, 120), o.ICO, o.DIC, o.PHONE, o.GSM, o.FAX, o.EMAIL, o.WEB, o.ADDRESS, ?, ?, ?, ?, ? FROM "
                "RO_EXT_SUBJ o WHERE o.ID = ?"_s,
                { version, archived ? u"N"_s : u"A"_s, author, created, author, created, firm });
        }
        // The parties are already written at this point; only the addenda need a start date.
        if (!start.isValid())
            continue;
        // n % 4 is at most 3, the number of entries in names. For n = 3 and a start of 2024-01-10
        // the dates are 2024-04-13, 2024-09-13 and 2025-02-13.
        for (int a = 0; a < n % 4; ++a) {
            const QDate signedOn = start.addMonths(3 + 5 * a).addDays(n % 20);
            // The dates grow with a, so the first one on or after the demo day ends the loop.
            if (signedOn >= today)
                break;
            const QString stamp = signedOn.toString(Qt::ISODate) + u" 10:00:00.000"_s;
            run(db,
                u"INSERT INTO PP_PROJ_ADDITION (ID_VER, NAME, ADD_NUM, ADD_DATE, STATE, CREATE_ID_AUTH, "
                "CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, 'A', ?, ?, ?, ?)"_s,
                { version, QString::fromUtf8(names[a]), u"D%1/%2"_s.arg(a + 1).arg(n),
                    signedOn.toString(Qt::ISODate) + u" 00:00:00.000"_s, author, stamp, author, stamp });
        }
    }
}

} // namespace appserver
