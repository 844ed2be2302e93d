/*
 * Gives up to 24 active project versions their papers: documents with revisions, resolutions and
 * organisation identifiers, the last two drawn from registers filled here as well. Nothing is
 * random: a running number n, counted anew in each pass over the same list, decides how many items
 * a version gets and which. The dates hang on paperDay, which leaves room for the offsets added to
 * it. Register rows are written before the project rows that refer to them, and projects and
 * versions must exist beforehand.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QDate>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The number is empty where the project has none. Either date may be invalid, and paperDay allows
// for that.
struct DemoVersion {
    qint64 id = 0;
    qint64 project = 0;
    int state = 0;
    qint64 author = 0;
    QString number;
    QDate start;
    QDate founded;
};

// The active versions of the first projects, oldest project first.
std::vector<DemoVersion> activeVersions(QSqlDatabase& db, int count)
{
    // The first ten characters of a stamp are its ISO date, so the time is dropped. A missing
    // start date becomes 2026-01-01 and a missing author user 1, while a missing founding time
    // ends as an invalid date.
    QSqlQuery q = run(db,
        u"SELECT v.ID, p.ID, v.ID_STATE, COALESCE(v.CREATE_ID_AUTH, 1), COALESCE(p.PROJECT_ID, ''), "
        "substr(COALESCE(v.START_DATE, '2026-01-01'), 1, 10), substr(p.CREATE_TIME, 1, 10) FROM PP_PROJ p "
        "JOIN PP_PROJ_VER v ON v.ID_PROJ "
        "= p.ID "
        "AND v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' ORDER BY p.ID LIMIT ?"_s,
        { count });
    std::vector<DemoVersion> out;
    while (q.next())
        out.push_back(
            { q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(), q.value(3).toLongLong(),
                q.value(4).toString(), QDate::fromString(q.value(5).toString(), Qt::ISODate),
                QDate::fromString(q.value(6).toString(), Qt::ISODate) });
    return out;
}

// The documents and decisions of the demo are stamped at half past nine.
const char* const officeTime = "09:30:00.000";

// The size is only a base; each revision adds a little to it. The name is UTF-8, the extension
// plain Latin-1 in lower case.
struct DemoFile {
    const char* name;
    const char* extension;
    int kilobytes;
};

// Writes the document and then its revisions, numbered from 1 and a week apart. With 3 revisions
// they are dated day, day + 7 and day + 14, and the document's update date is also day + 14, so it
// agrees with its last revision. At least one revision is expected.
void addDocument(QSqlDatabase& db, const DemoVersion& v, const DemoFile& f, int revisions, const QDate& day)
{
    const QString ext = QString::fromLatin1(f.extension).toUpper();
    // Compared in upper case, as the extension is stored; anything but PDF and CSV counts as plain
    // text.
    const QString mime = ext == u"PDF"_s ? u"application/pdf"_s
        : ext == u"CSV"_s                ? u"text/csv"_s
                                         : u"text/plain"_s;
    // The file name keeps the extension in lower case: "Rozpočet stavby" becomes
    // Rozpočet_stavby.csv.
    const QString fileName
        = QString::fromUtf8(f.name).replace(u' ', u'_') + u'.' + QLatin1String(f.extension);
    const qint64 doc = run(db,
        u"INSERT INTO DMS_DOC (PARENT_OBJECT_ID, ID_VER, DISPLAY_NAME, FILE_NAME, EXTENSION, MIME_TYPE, "
        u"REVISION, "
        "DELETED_FLAG, CREATED_BY_ID, CREATION_DATE, UPDATED_BY_ID, UPDATE_DATE) VALUES (?, ?, ?, ?, ?, ?, "
        "?, 'N', "
        "?, ?, ?, ?)"_s,
        { v.id, v.id, QString::fromUtf8(f.name), fileName, ext, mime, revisions, v.author,
            demoStamp(day, officeTime), v.author, demoStamp(day.addDays(7 * (revisions - 1)), officeTime) })
                           .lastInsertId()
                           .toLongLong();
    for (int r = 1; r <= revisions; ++r) {
        // The title and the requested size differ by revision, so the contents do too: a 6 KB file
        // asks for 6144 + 37 = 6181 bytes in revision 1 and 6218 in revision 2. The size stored
        // below is that of the content actually made.
        const QByteArray content = demoDocument(QLatin1String(f.extension),
            u"%1 (revize %2)"_s.arg(QString::fromUtf8(f.name)).arg(r),
            qsizetype(f.kilobytes) * 1024 + r * 37);
        run(db,
            u"INSERT INTO DMS_REV (ID_DOC, REVISION, FILE_NAME, FILE_SIZE, CONTENT, CREATED_BY_ID, "
            u"CREATION_DATE) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            { doc, r, fileName, content.size(), content, v.author,
                demoStamp(day.addDays(7 * (r - 1)), officeTime) });
    }
}

// The day a version's papers are dated around, two months either side: its start, where that
// leaves them after the project was founded and before the demo day.
QDate paperDay(const DemoVersion& v, const QDate& today)
{
    const QDate start = v.start.isValid() ? v.start : today;
    // The 80 days leave room for what is added later; the farthest stamp, the third revision of a
    // document of the 23rd version, lies 56 days after the paper day.
    const QDate latest = today.addDays(-80);
    // The limit before the demo day wins over the founding date. For a demo day of 2025-10-01 the
    // limit is 2025-07-13; with a start on 2025-03-01 and founding on 2025-02-10, the founding
    // plus 70 days, 2025-04-21, is the later one and is taken. The first resolution, 60 days
    // earlier, then falls 10 days after the founding.
    return v.founded.isValid() ? std::max(std::min(start, latest), std::min(v.founded.addDays(70), latest))
                               : std::min(start, latest);
}

} // namespace

// Documents of the first projects' active versions (one version holds two of one name), their
// resolutions with the register of resolutions behind them, and the projects' identifiers with
// the economy system's register of identifiers.
void fillDemoProjectRegisters(QSqlDatabase& db, const QDate& today)
{
    const std::vector<DemoVersion> versions = activeVersions(db, 24);
    const DemoFile files[] = { { "Projektová dokumentace", "pdf", 24 }, { "Rozpočet stavby", "csv", 6 },
        { "Předávací protokol", "txt", 3 }, { "Fotodokumentace", "pdf", 12 },
        { "Technická zpráva", "pdf", 16 } };
    int n = 0;
    for (const DemoVersion& v : versions) {
        ++n;
        const QDate day = paperDay(v, today).addDays(10 + n);
        // A version gets 2 to 4 neighbouring entries of the five files, so no name repeats within
        // this loop. For n = 1 these are files 1, 2 and 3 with 2, 3 and 1 revisions. For n = 2
        // they include files[3], which the extra call below adds a second time.
        for (int f = 0; f < 2 + n % 3; ++f)
            addDocument(db, v, files[(n + f) % 5], 1 + (n + f) % 3, day.addDays(3 * f));
        // Two photo sets of one name, told apart only by their ids.
        if (n == 2)
            addDocument(db, v, files[3], 1, day.addDays(20));
    }

    const char* const subjects[] = { "schvaluje záměr projektu %1",
        "bere na vědomí studii proveditelnosti %1", "schvaluje zadávací dokumentaci %1",
        "souhlasí s podáním žádosti o dotaci na %1", "schvaluje uzavření smlouvy o dílo na %1" };
    n = 0;
    for (const DemoVersion& v : versions) {
        ++n;
        const QString name
            = scalar(db, u"SELECT NAME FROM PP_PROJ WHERE ID = ?"_s, { v.project }).toString().left(200);
        const QDate base = paperDay(v, today);
        // In the register: the project's resolutions, the first two already in the version.
        std::vector<qint64> registered;
        // One to four resolutions, 30 days apart: 60 and 30 days before the base day, on it and 30
        // days after it.
        for (int r = 0; r < 1 + n % 4; ++r) {
            const QDate day = base.addDays(-60 + 30 * r);
            // The numbers step by 7 per version and r stays below 4, so versions don't share one:
            // n = 3 has 121 to 124, n = 4 starts at 128. The project name is put into the subject
            // first and the finished subject into the sentence.
            registered.push_back(run(db,
                u"INSERT INTO SSL_DECISION (PROJECT_ID, DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE, DECI_BODY) "
                u"VALUES "
                "(?, ?, ?, ?, ?, ?)"_s,
                { v.number, u"RM/%1/%2"_s.arg(day.year()).arg(100 + n * 7 + r), demoStamp(day),
                    1 + (n + r) % 2, 1 + r % 3,
                    u"Rada města %1."_s.arg(QString::fromUtf8(subjects[(n + r) % 5]).arg(name)) })
                                     .lastInsertId()
                                     .toLongLong());
        }
        // Copies at most the first two; later ones stay only in the register. A version in phase
        // 20 gets the older resolution in phase 10 and the newer in 20, while one in phase 10 gets
        // both in 10.
        for (size_t r = 0; r < registered.size() && r < 2; ++r) {
            // The older one of the phase before, where the version has one.
            const int phase = r == 0 && v.state > 10 ? v.state - 10 : v.state;
            const QDate day = base.addDays(-60 + 30 * int(r));
            // Number, date and text are selected from the register row, so both tables agree, and
            // ID_SSL keeps the link to it. GENERATED is A here; the resolution typed in by hand
            // has N and no ID_SSL.
            run(db,
                u"INSERT INTO PP_PROJ_DECI (ID_VER, DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE, DECI_BODY, "
                u"GENERATED, "
                "ID_STATE, ID_SSL, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) SELECT "
                "?, "
                "DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE, DECI_BODY, 'A', ?, ID, 'A', ?, ?, ?, ? FROM "
                "SSL_DECISION "
                "WHERE ID = ?"_s,
                { v.id, phase, v.author, demoStamp(day.addDays(2), officeTime), v.author,
                    demoStamp(day.addDays(2), officeTime), registered[r] });
        }
        // One typed in by hand.
        if (n % 3 == 0)
            run(db,
                u"INSERT INTO PP_PROJ_DECI (ID_VER, DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE, DECI_BODY, "
                u"GENERATED, "
                "ID_STATE, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, "
                "2, 1, "
                "?, 'N', ?, 'A', ?, ?, ?, ?)"_s,
                { v.id, u"ZM/%1/%2"_s.arg(base.year()).arg(40 + n), demoStamp(base.addDays(15)),
                    u"Zastupitelstvo města schvaluje financování projektu %1."_s.arg(name), v.state, v.author,
                    demoStamp(base.addDays(16), officeTime), v.author,
                    demoStamp(base.addDays(16), officeTime) });
    }

    // The register holds more identifiers than the projects use, and one that was cancelled.
    for (int i = 1; i <= 40; ++i)
        run(db, u"INSERT INTO ECO_ORG_REG (ORG, NAME, STATE) VALUES (?, ?, ?)"_s,
            { u"KMD%1"_s.arg(1000000000 + i * 7919), u"Investiční akce %1"_s.arg(i),
                i == 40 ? u"N"_s : u"A"_s });
    n = 0;
    for (const DemoVersion& v : versions) {
        ++n;
        if (n > 16)
            break;
        // Every fourth version gets a second identifier, 16 places further: n = 4 takes 4 and 20.
        // First ones use 1 to 16 and second ones at most 32, so no two projects share an
        // identifier and the cancelled one, 40, isn't used.
        for (int k = 0; k < 1 + (n % 4 == 0 ? 1 : 0); ++k) {
            const int i = n + 16 * k;
            const QString when = demoStamp(paperDay(v, today).addDays(30), officeTime);
            // The number must be formed as in the register loop above for the identifier to be
            // found there: i = 4 gives KMD1000031676 in both.
            run(db,
                u"INSERT INTO PP_PROJ_ORG (ID_PROJ, ORG, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, "
                "CHANGE_TIME) VALUES (?, ?, 'A', ?, ?, ?, ?)"_s,
                { v.project, u"KMD%1"_s.arg(1000000000 + i * 7919), v.author, when, v.author, when });
        }
    }
}

} // namespace appserver
