/*
 * Fills the economy tables of up to ten projects and, beside them, the accounting system's own
 * copy in EC_SOURCE_DOC that an import reads from. A single running seed drives everything:
 * demoValue turns a column, a kind and a seed into a value, so a table row and its source agree
 * when they are made from the same seed. Imported rows get a source with a matching key,
 * hand-entered ones do not, and each project also gets one further source per kind that has no row
 * yet. Sources of contracts carry documents with revisions. Projects and people must be filled in
 * first.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/modules/EconomyKinds.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Storage.h"
#include "platform/DateTime.h"

#include <QCryptographicHash>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

struct Supplier {
    const char* name;
    const char* ico;
};

// demoValue picks an entry with seed % 5, so that divisor has to follow the length of this list.
// The names are UTF-8.
const Supplier suppliers[] = {
    { "Stavby Morava s.r.o.", "25596641" },
    { "Geodézie Kormidov s.r.o.", "61858374" },
    { "Elektro Novotný s.r.o.", "27745821" },
    { "Zahradnictví Lípa s.r.o.", "26931541" },
    { "Projekce Hájek s.r.o.", "46347526" },
};

// Per kind: the number series, the document type and two descriptions.
struct KindText {
    const char* prefix;
    const char* docType;
    const char* descriptions[2];
};

// The keys are the infixes of the economy kinds. demoValue looks them up with at(), which throws
// for a kind without an entry, so a new kind needs its texts here.
const std::map<QString, KindText>& kindTexts()
{
    static const std::map<QString, KindText> texts = {
        { u"Con"_s,
            { "SOD", "",
                { "Smlouva o dílo na stavební práce", "Smlouva o zpracování projektové dokumentace" } } },
        { u"Ord"_s, { "OBJ", "", { "Geodetické zaměření pozemku", "Dodávka a montáž osvětlení" } } },
        { u"Bil"_s,
            { "FA", "FAP", { "Stavební práce podle smlouvy o dílo", "Projektová dokumentace, 2. etapa" } } },
        { u"Tdi"_s, { "PPP", "PPP", { "Převod dotace z kraje", "Vratka nevyčerpané zálohy" } } },
        { u"Tdo"_s, { "PPV", "PPV", { "Převod spoluúčasti města", "Převod na účet stavby" } } },
        { u"Din"_s, { "PPK", "PPK", { "Příjem smluvní pokuty", "Příjem z prodeje materiálu" } } },
        { u"Dou"_s, { "VPK", "VPK", { "Úhrada správního poplatku", "Úhrada znaleckého posudku" } } },
        { u"Dab"_s, { "UD", "", { "Zaúčtování přijaté faktury", "Zaúčtování úhrady" } } },
        { u"Trd"_s, { "PD", "PRD", { "Přeúčtování nákladů na akci", "Oprava zaúčtování položky" } } },
        { u"Bud"_s, { "", "", { "Rozbor krytí kapitálových výdajů", "Rozbor krytí běžných výdajů" } } },
        { u"Ass"_s, { "DHM", "", { "Zařazení stavby do majetku", "Technické zhodnocení" } } },
    };
    return texts;
}

QString dateText(const QDate& date)
{
    return platform::DateTime::fromDate(date, QTime(8, 30)).toWireText();
}

// The last import from the accounting system, before the demo day.
QDate lastImport(const DemoCalendar& calendar)
{
    return calendar.happened(QDate(calendar.year(2026), 1, 5));
}

// The value of one column of the demo row `seed` of a kind; every column a kind declares has one.
// Documents are issued after their project was founded (`since`) and before the last import.
QVariant demoValue(const Column& c, const DemoCalendar& calendar, const QString& code, int seed,
    qint64 project, bool imported, qint64 author, const QDate& since)
{
    const KindText& k = kindTexts().at(code);
    const Supplier& supplier = suppliers[seed % 5];
    const QDate until = lastImport(calendar).addDays(-1);
    // Keeps the start within the 1000 days before `until`. A project founded after `until` is
    // pulled back to it, which leaves a span of 0 days and a divisor of 1 below, so the division
    // stays valid.
    const QDate from = std::min(std::max(since, until.addDays(-1000)), until);
    // With 100 days between the two dates, seed 5 gives 185 % 101 = 84, a document issued 84 days
    // after `from`. The + 1 lets the last day be reached too.
    const QDate issued = from.addDays((seed * 37) % (from.daysTo(until) + 1));
    // Seed 1 gives (3119 + 20) * 250 + 0.5 = 784750.5. The amounts lie between 5000 and 1204751.5.
    const double amount = double((seed * 7919) % 4800 + 20) * 250.0 + (seed % 4) * 0.5;
    // The order of the tests below matters: columns with a rule of their own must be matched by
    // name before the general rules for money, dates and name endings take them.
    const QString n = c.name;
    if (n == QLatin1String("ID_PROJ"))
        return project;
    if (n == QLatin1String("ORG"))
        return u"1001"_s;
    // The number is padded to four digits: a contract of seed 1 issued in 2025 is SOD-2025-0107.
    if (n == QLatin1String("AGEND_NUMBER") || n == QLatin1String("INV_NUMBER"))
        return u"%1-%2-%3"_s.arg(QLatin1String(k.prefix))
            .arg(issued.year())
            .arg(100 + seed * 7, 4, 10, QLatin1Char('0'));
    if (n == QLatin1String("DOC_NUMBER"))
        return u"UD-%1-%2"_s.arg(issued.year()).arg(1000 + seed * 13, 4, 10, QLatin1Char('0'));
    if (n == QLatin1String("ORG_NUMBER"))
        return u"OI"_s;
    if (n == QLatin1String("DOC_TYPE"))
        return QLatin1String(k.docType);
    if (n == QLatin1String("DOC_STATE"))
        return QString::fromUtf8("Zaúčtováno");
    if (n == QLatin1String("DESCRIPTION"))
        return QString::fromUtf8(k.descriptions[seed % 2]);
    if (n == QLatin1String("ICO"))
        return QLatin1String(supplier.ico);
    if (n == QLatin1String("CONTRACTOR_NAME"))
        return QString::fromUtf8(supplier.name);
    if (n == QLatin1String("BANK_NUMBER") || n == QLatin1String("BANK_NUMBER_OUT"))
        return u"19-2000145399"_s;
    if (n == QLatin1String("BANK_NUMBER_IN"))
        return u"94-1234567"_s;
    if (n.startsWith(QLatin1String("BANK_CODE")))
        return n.endsWith(QLatin1String("_IN")) ? u"0710"_s : u"0800"_s;
    if (n == QLatin1String("DOC_YEAR"))
        return issued.year();
    if (n == QLatin1String("DOC_MONTH"))
        return issued.month();
    if (n == QLatin1String("DOC_DAY"))
        return issued.day();
    if (n == QLatin1String("POL_PAR"))
        return QString::fromLatin1(std::array { "2212", "3113", "3745", "3631" }[seed % 4]);
    if (n == QLatin1String("POL_POL"))
        return QString::fromLatin1(std::array { "6121", "5169", "5171" }[seed % 3]);
    if (n == QLatin1String("POL_ORJ") || n == QLatin1String("ASSET_CLASS"))
        return u"0410"_s;
    if (n == QLatin1String("POL_UZ"))
        return seed % 3 == 0 ? u"17015"_s : QString();
    if (n == QLatin1String("POL_BUILD"))
        return u"B-%1"_s.arg(seed % 20 + 1);
    if (n == QLatin1String("SERIAL_NUMBER"))
        return u"SN %1-A"_s.arg(4000 + seed);
    if (n == QLatin1String("ASSET_TYPE"))
        return u"022"_s;
    if (n == QLatin1String("NAME"))
        return QString::fromUtf8("Veřejné osvětlení");
    if (n == QLatin1String("TECH_NAME"))
        return QString::fromUtf8("Stožár OS 8 m");
    if (n == QLatin1String("INVOICED"))
        return u"A"_s;
    if (n == QLatin1String("MOVEMENT_CODE"))
        return u"101"_s;
    if (n == QLatin1String("MOVEMENT_NAME"))
        return QString::fromUtf8("Zařazení");
    // This date is returned as day.month.year text, unlike the other dates here, which go through
    // dateText.
    if (n == QLatin1String("ACCOUNT_DATE"))
        return issued.toString(u"d.M.yyyy"_s);
    // The three costs are derived from the same amount, so they keep their ratio to the money
    // columns of the row. They stand before the general money rule, which would give them all the
    // plain amount.
    if (n == QLatin1String("COST_REVIS"))
        return amount * 3;
    if (n == QLatin1String("COST_RESERV"))
        return amount * 2;
    // Half of the amount, rounded to cents: 784750.5 gives 392375.25.
    if (n == QLatin1String("COST_COVER"))
        return std::round(amount * 50) / 100;
    if (c.type == ColumnType::Money)
        return amount;
    if (n == QLatin1String("DUE_DATE"))
        return dateText(issued.addDays(14));
    if (n == QLatin1String("SUPPLY_DATE"))
        return dateText(issued.addDays(30));
    if (c.type == ColumnType::Date && c.source == ColumnSource::Record)
        return dateText(issued);
    // ID_DOC and HASH_MD5 depend on the seed, the kind and the imported flag alone. That lets the
    // source's key be computed separately from the row and still come out equal. A hand-entered
    // row has 0 and an empty hash.
    if (n == QLatin1String("ID_DOC"))
        return imported ? 500000 + seed : 0;
    if (n == QLatin1String("HASH_MD5"))
        return imported ? QString::fromLatin1(QCryptographicHash::hash(
                   QByteArray::number(seed) + code.toLatin1(), QCryptographicHash::Md5)
                                                  .toHex())
                        : QString();
    // Rows with a seed divisible by 3 are hand-entered, so among the rows of the tables the state
    // 'N' falls on hand-entered ones only.
    if (n == QLatin1String("STATE"))
        return seed % 6 == 0 ? u"N"_s : u"A"_s;
    if (n.endsWith(QLatin1String("_ID_AUTH")))
        return author;
    if (n.endsWith(QLatin1String("_TIME")))
        return dateText(issued);
    // A column that matches no rule gets a null value, so a column newly declared for a kind needs
    // its rule above.
    return {};
}

// What the accounting system holds of a document: every column the import copies, by name.
// Import marks, the state and the audit columns are the importing server's.
bool carriedByImport(const Column& c)
{
    return c.name != QLatin1String("ID") && c.name != QLatin1String("ID_DOC")
        && c.name != QLatin1String("HASH_MD5") && c.name != QLatin1String("STATE")
        && c.source == ColumnSource::Record;
}

// The documents the accounting system keeps for one contract: a few files in revisions, of
// sizes from empty to several megabytes.
void addContractDocuments(QSqlDatabase& db, const DemoCalendar& calendar, const QString& sourceKey, int seed)
{
    struct File {
        const char* name;
        const char* extension;
        const char* mime;
    };
    // Real small documents of their kind, so that opening one shows something.
    static const File files[]
        = { { "Smlouva o dílo", "pdf", "application/pdf" }, { "Dodatek č. 1", "pdf", "application/pdf" },
              { "Rozpočet stavby", "csv", "text/csv" }, { "Předávací protokol", "txt", "text/plain" } };
    // The last size is reached through the explicit case below only, because the general index is
    // taken modulo 5. The 0 produces an empty file.
    static const int sizes[] = { 1500, 1024, 0, 2048, 48'000, 3 * 1024 * 1024 + 123 };
    // Two files for an even seed, three for an odd one. They are neighbours in the list of four,
    // so no file comes twice for the same contract.
    const int count = 2 + seed % 2;
    for (int f = 0; f < count; ++f) {
        const File& file = files[(seed + f) % 4];
        const QDate filed
            = calendar.happened(QDate(calendar.year(2024), 2, 1).addDays((seed * 11 + f) % 600));
        const QString created = dateText(filed);
        // The third file is marked as deleted, so contracts with an odd seed have one such
        // document.
        const qint64 doc = run(db,
            u"INSERT INTO EC_CON_DOC (SOURCE_KEY, DISPLAY_NAME, FILE_NAME, EXTENSION, MIME_TYPE, "
            "DELETED_FLAG, CREATED_BY_NAME, CREATION_DATE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
            { sourceKey, QString::fromUtf8(file.name),
                QString::fromUtf8(file.name) + u'.' + QLatin1String(file.extension),
                QLatin1String(file.extension), QLatin1String(file.mime), f == 2 ? u"A"_s : u"N"_s,
                QString::fromUtf8("Jana Benešová"), created })
                               .lastInsertId()
                               .toLongLong();
        // One or two revisions by the parity of seed + f, each dated a week after the one before,
        // unless calendar.happened moves the date.
        for (int revision = 1; revision <= 1 + (seed + f) % 2; ++revision) {
            // The first contract carries the largest file; the rest take their turn.
            const int size = seed == 1 && f == 0 ? sizes[5] : sizes[(seed + f + revision) % 5];
            const QByteArray content = demoDocument(QLatin1String(file.extension),
                u"%1 (revize %2)"_s.arg(QString::fromUtf8(file.name)).arg(revision), size);
            // FILE_SIZE is taken from the content itself, since demoDocument may return more bytes
            // than were asked for.
            run(db,
                u"INSERT INTO EC_CON_DOC_REV (ID_DOC, REVISION, FILE_SIZE, CONTENT, UPDATED_BY_NAME, "
                u"UPDATE_DATE) "
                "VALUES (?, ?, ?, ?, ?, ?)"_s,
                { doc, revision, content.size(), content, QString::fromUtf8("Petr Veselý"),
                    dateText(calendar.happened(filed.addDays(7 * revision))) });
        }
    }
}

// The accounting system's copy of one document, under the key the import marks it with.
void addSource(QSqlDatabase& db, const DemoCalendar& calendar, qint64 project, const QString& code,
    const QString& key, const QJsonObject& values, int seed)
{
    // The kind is stored in upper case here, "Con" as "CON". The values are kept as one compact
    // JSON object whose names are the column names.
    run(db, u"INSERT INTO EC_SOURCE_DOC (ID_PROJ, DOC_TYPE, SOURCE_KEY, SOURCE_VALUES) VALUES (?, ?, ?, ?)"_s,
        { project, code.toUpper(), key,
            QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) });
    // The documents hang on the source key, not on a row ID, so they exist for contracts that have
    // not been imported yet as well.
    if (code == QLatin1String("Con"))
        addContractDocuments(db, calendar, key, seed);
}

} // namespace

void fillDemoEconomy(QSqlDatabase& db, const DemoCalendar& calendar)
{
    QList<qint64> projects;
    QList<QDate> founded;
    QSqlQuery q = run(db,
        u"SELECT ID, substr(CREATE_TIME, 1, 10) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A' ORDER BY ID "
        "LIMIT 10"_s);
    while (q.next()) {
        projects << q.value(0).toLongLong();
        // The day after the foundation is the earliest day for documents. Both lists are filled in
        // step and share one index.
        founded << QDate::fromString(q.value(1).toString(), Qt::ISODate).addDays(1);
    }
    // Hand-entered by the projects' founder, imported by the economy department's accountant.
    const qint64 founder
        = scalar(db, u"SELECT CREATE_ID_AUTH FROM PP_PROJ ORDER BY ID LIMIT 1"_s).toLongLong();
    const qint64 accountant
        = scalar(db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'benesova'"_s).toLongLong();
    // The seed runs on across kinds and projects without a reset, so no two rows share one, and
    // their import marks differ.
    int seed = 1;
    int kindIndex = 0;
    for (const EconomyKind& kind : economyKinds()) {
        const Module* const m = kind.module;
        const QString& code = kind.infix;
        const QString& mark = kind.mark;
        // The source of a demo row in the accounting system, under the key its import mark holds.
        const auto addSourceOf = [&](qsizetype p, int rowSeed) {
            const qint64 project = projects[p];
            QJsonObject source;
            for (const Column& c : m->columns) {
                // Columns left out here are simply missing from the JSON.
                if (carriedByImport(c))
                    source.insert(c.name,
                        QJsonValue::fromVariant(
                            demoValue(c, calendar, code, rowSeed, project, true, accountant, founded[p])));
            }
            // The mark must name a column of the module, as the pointer is used unchecked. Project
            // and author are passed as 0 because the marks do not depend on them.
            addSource(db, calendar, project, code,
                demoValue(*m->column(mark), calendar, code, rowSeed, 0, true, 0, founded[p]).toString(),
                source, rowSeed);
        };
        for (qsizetype p = 0; p < projects.size(); ++p) {
            bool anyImported = false;
            // One to three rows, shifted by the kind: project 0 has one row in the first kind, two
            // in the second and three in the third.
            for (int row = 0; row <= (p + kindIndex) % 3; ++row, ++seed) {
                // Two of three rows count as imported, namely those with a seed not divisible by
                // 3.
                const bool imported = seed % 3 != 0;
                anyImported = anyImported || imported;
                QStringList names, marks;
                QVariantList values;
                for (const Column& c : m->columns) {
                    // Left out of the insert so that the database assigns the ID.
                    if (c.name == QLatin1String("ID"))
                        continue;
                    names << c.name;
                    marks << u"?"_s;
                    values << demoValue(c, calendar, code, seed, projects[p], imported,
                        imported ? accountant : founder, founded[p]);
                }
                run(db,
                    u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                        m->table, names.join(u", "_s), marks.join(u", "_s)),
                    values);
                // The same seed as the row's gives the source the same values and the same key, so
                // the two belong together.
                if (imported)
                    addSourceOf(p, seed);
            }
            // One document of each kind waits in the accounting system for the next import.
            addSourceOf(p, 1000 + seed);
            // A project whose rows of this kind were all entered by hand gets no import record.
            // The time is 06:00 on the import day, and documents are issued on the day before at
            // the latest.
            if (anyImported)
                run(db,
                    u"INSERT INTO PP_PROJ_ECO_IMPORT (ID_PROJ, DOC_TYPE, IMPORT_TIME, ID_AUTH) VALUES (?, ?, ?, ?)"_s,
                    { projects[p], kind.code, demoStamp(lastImport(calendar), "06:00:00.000"), accountant });
        }
        ++kindIndex;
    }
}

} // namespace appserver
