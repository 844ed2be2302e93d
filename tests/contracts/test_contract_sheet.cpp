// The contract overview sheet: its layout read back from the written file cell by cell, the
// obligation states looked up in the code list, and the report's reading, writing and failures
// on a scripted server.
#include "../app/SessionFakes.h"
#include "contracts/u_ContractSheet.h"
#include "contracts/u_frmXLSRepContractDetail.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenCursor.h"
#include "platform/SheetXlsx.h"
#include "platform/widgets/SheetView.h"
#include "server/u_Filtr.h"
#include "server/u_globalRecord.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "support/XlsxSheet.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::FieldType;
using platform::MessageBoxes;
using platform::ResultTable;

namespace {

// Wraps a calendar date as a platform::DateTime inside a QVariant, the form in which the DateTime
// columns of the tables below carry their values.
QVariant day(const QDate& d)
{
    return QVariant::fromValue(platform::DateTime::fromDate(d));
}

// Builds the same kind of value from a raw day number, which lets a test supply 0 or a negative
// day. The sheet must print both as empty, and a QDate would not express them as plainly.
QVariant days(double value)
{
    return QVariant::fromValue(platform::DateTime::fromDays(value));
}

// Each row is positional: its values must stand in the order of the columns, and nothing here
// checks the count or the types. Column names are read as Latin-1, while the row helpers below
// read their texts as UTF-8 because these carry Czech letters.
ResultTable table(const std::vector<std::pair<const char*, FieldType>>& columns,
    const std::vector<std::vector<QVariant>>& rows)
{
    ResultTable t;
    for (const auto& [name, type] : columns)
        t.columns.push_back({ QString::fromLatin1(name), type });
    t.rows = rows;
    return t;
}

// Always one row, because the sheet describes a single contract. The date 2024-03-05 is expected
// back as "05.03.2024" in D3.
ResultTable head()
{
    return table({ { "PROJECT_ID", FieldType::WideString }, { "NAME", FieldType::WideString },
                     { "CONTRACT_NUM", FieldType::WideString }, { "START_DATE_PREP", FieldType::DateTime },
                     { "FULL_NAME_OWNER", FieldType::WideString },
                     { "BUSSINESS_NAME_DEPT_OWNER", FieldType::WideString },
                     { "FULL_NAME_MANAGER", FieldType::WideString },
                     { "BUSSINESS_NAME_DEPT_MANAGER", FieldType::WideString } },
        { { u"S-2024/017"_s, u"Údržba zeleně"_s, u"SML-17/2024"_s, day(QDate(2024, 3, 5)), u"Jan Novák"_s,
            u"Odbor životního prostředí"_s, u"Eva Dvořáková"_s, u"Odbor investic"_s } });
}

// The strings are UTF-8 literals. The ico is text, not a number, so that the leading zeros of
// "00064581" survive.
struct Party {
    const char* name;
    const char* address;
    const char* ico;
};

ResultTable parties(const std::vector<Party>& rows)
{
    std::vector<std::vector<QVariant>> data;
    for (const Party& p : rows)
        data.push_back({ QString::fromUtf8(p.name), QString::fromUtf8(p.address), QString::fromUtf8(p.ico) });
    return table({ { "BUSSINESS_NAME", FieldType::WideString }, { "ADDRESS", FieldType::WideString },
                     { "ICO", FieldType::WideString } },
        data);
}

// The two dates are QVariants so that a row can hold a real date, a day number of zero or less, or
// no value at all. The state is an ID to be looked up in the code list, and it may be one the list
// lacks.
struct Bond {
    qint64 id;
    const char* name;
    qint64 state;
    QVariant fulfilment;
    const char* fulfilmentText;
    QVariant duration;
    const char* durationText;
};

ResultTable bonds(const std::vector<Bond>& rows)
{
    std::vector<std::vector<QVariant>> data;
    // The order of these seven values must follow the column list below; swapping the two text
    // fields would compile and put each text beside the wrong date.
    for (const Bond& b : rows)
        data.push_back({ b.id, QString::fromUtf8(b.name), b.state, b.fulfilment,
            QString::fromUtf8(b.fulfilmentText), b.duration, QString::fromUtf8(b.durationText) });
    return table(
        { { "ID", FieldType::Int64 }, { "NAME", FieldType::WideString }, { "ID_STATE", FieldType::Int64 },
            { "DATE_FULFILLMENT", FieldType::DateTime }, { "TEXT_FULFILLMENT", FieldType::WideString },
            { "DATE_DURATION", FieldType::DateTime }, { "TEXT_DURATION", FieldType::WideString } },
        data);
}

// An empty list still gives a table with both columns and no rows, which stands for an obligation
// without obliged subjects.
ResultTable subjects(const std::vector<std::pair<const char*, const char*>>& rows)
{
    std::vector<std::vector<QVariant>> data;
    for (const auto& [name, address] : rows)
        data.push_back({ QString::fromUtf8(name), QString::fromUtf8(address) });
    return table({ { "BUSSINESS_NAME", FieldType::WideString }, { "ADDRESS", FieldType::WideString } }, data);
}

// The obligation states' code list, its current row on the last state; "Nesplněn" is archived.
std::unique_ptr<platform::DataSet> states()
{
    auto list = std::make_unique<platform::DataSet>();
    const ResultTable t = table(
        { { "ID", FieldType::Int64 }, { "NAME", FieldType::WideString }, { "STATE", FieldType::WideString } },
        { { qint64(1), u"Nesplněn"_s, u"N"_s }, { qint64(2), u"Plněn průběžně"_s, u"A"_s },
            { qint64(3), u"Splněn"_s, u"A"_s } });
    // The columns have to exist before the rows are appended to them.
    list->setColumnsFrom(t);
    list->appendFrom(t);
    // Leaves recNo at 3, and the report test checks that it is still 3 after a run.
    list->last();
    return list;
}

// A contract with two parties and three obligations: three obliged subjects, none, one.
TContractSheetData threeObligations()
{
    TContractSheetData d;
    d.mdContract = head();
    // The second party's address is deliberately written like a formula and its ico starts with
    // zeros; both must come through as plain text.
    d.mdProjectSubj = parties({ { "Zahrady Morava s.r.o.", "Lipová 12, Brno", "12345678" },
        { "Statutární město", "=1+1", "00064581" } });
    // The states cover three lookups: 2 is an active row, 1 an archived one and 99 is not in the
    // list. The dates cover real days, zero, a missing value and negative days.
    d.mdBond = bonds({ { 11, "Seč trávníků", 2, day(QDate(2024, 6, 30)), "dvakrát ročně",
                           day(QDate(2025, 12, 31)), "do konce roku 2025" },
        { 12, "Výsadba stromů", 1, days(0), "", QVariant(), "" },
        { 13, "Záruka", 99, days(-3), "po předání", days(-1), "" } });
    // Matched to mdBond by position: entry 0 belongs to obligation 11, entry 1 to 12 and entry 2
    // to 13. The tables do not carry the obligation's ID, so a changed order would silently attach
    // subjects to the wrong obligation.
    d.mdBondSubj = { subjects({ { "Zahrady Morava s.r.o.", "Lipová 12, Brno" },
                         { "Statutární město", "Náměstí 1" }, { "Správa parků", "Parková 3" } }),
        subjects({}), subjects({ { "Statutární město", "Náměstí 1" } }) };
    return d;
}

// The caller owns the directory, so the file lives until the caller's QTemporaryDir is destroyed.
// The name is fixed, so use a separate directory for each sheet that has to stay apart.
XlsxReader written(const platform::Sheet& sheet, QTemporaryDir& dir)
{
    const QString path = dir.filePath(u"smlouva.xlsx"_s);
    platform::writeSheetXlsx(sheet, path, dir.path());
    return XlsxReader(path);
}

// Every cell of the file, as "A1" -> text; empty cells are absent.
using Cells = std::map<QString, QString>;

// Compares in both directions. The first loop checks the listed cells, the second rejects any
// other cell that holds text, so leaving a cell out of the expected map is itself a claim that it
// is empty.
void expectCells(const XlsxReader& x, const Cells& expected)
{
    for (const auto& [ref, text] : expected)
        EXPECT_EQ(x.text(ref), text) << ref.toStdString();
    for (const QString& ref : x.cells().keys())
        if (!x.text(ref).isEmpty())
            EXPECT_TRUE(expected.count(ref))
                << "unexpected " << ref.toStdString() << ": " << x.text(ref).toStdString();
}

// Rows 1 to 8, which do not depend on the parties or obligations. Row 6 is missing because it must
// be empty. Tests add their own rows from 9 on.
const Cells kHead = { { u"A1"_s, u"Přehled smlouvy S-2024/017"_s }, { u"A2"_s, u"Název smlouvy"_s },
    { u"B2"_s, u"Údržba zeleně"_s }, { u"A3"_s, u"Číslo smlouvy"_s }, { u"B3"_s, u"SML-17/2024"_s },
    { u"C3"_s, u"Datum uzavření smlouvy"_s }, { u"D3"_s, u"05.03.2024"_s },
    { u"A4"_s, u"Zodpovědná osoba"_s }, { u"B4"_s, u"Jan Novák"_s },
    { u"C4"_s, u"Odbor životního prostředí"_s }, { u"A5"_s, u"Vedoucí odboru"_s },
    { u"B5"_s, u"Eva Dvořáková"_s }, { u"C5"_s, u"Odbor investic"_s }, { u"A7"_s, u"Smluvní strany"_s },
    { u"A8"_s, u"Název"_s }, { u"B8"_s, u"Adresa"_s }, { u"C8"_s, u"IČ"_s } };

// std::map::insert keeps the existing entry when a key is already there, so the added cells can
// extend the base but not override it.
Cells with(Cells base, const Cells& more)
{
    base.insert(more.begin(), more.end());
    return base;
}

TEST(ContractSheet, ThreeObligationsCellByCell)
{
    const auto codeList = states();
    QTemporaryDir dir;
    const XlsxReader x = written(contractSheet(threeObligations(), codeList.get()), dir);
    // The rows follow from the data. Parties start at 9, so two of them end at 10, row 11 is blank
    // and the heading is in 12. An obligation takes four rows plus one per subject, with at least
    // one for the label: 4 + 3 = 7 rows (13 to 19), then 4 + 1 = 5 (21 to 25) and 5 again (27 to
    // 31), with a blank row between them.
    expectCells(x,
        with(kHead,
            { { u"A9"_s, u"Zahrady Morava s.r.o."_s }, { u"B9"_s, u"Lipová 12, Brno"_s },
                { u"C9"_s, u"12345678"_s }, { u"A10"_s, u"Statutární město"_s }, { u"B10"_s, u"=1+1"_s },
                { u"C10"_s, u"00064581"_s },
                // row 11 empty
                { u"A12"_s, u"Závazky"_s },
                // the first obligation: seven rows, its first subject beside the label
                { u"A13"_s, u"Obsah Závazku"_s }, { u"B13"_s, u"Seč trávníků"_s },
                { u"A14"_s, u"Stav závazku"_s }, { u"B14"_s, u"Plněn průběžně"_s },
                { u"A15"_s, u"Datum plnění"_s }, { u"B15"_s, u"30.06.2024"_s },
                { u"C15"_s, u"dvakrát ročně"_s }, { u"A16"_s, u"Doba trvání"_s },
                { u"B16"_s, u"31.12.2025"_s }, { u"C16"_s, u"do konce roku 2025"_s },
                { u"A17"_s, u"Povinné subjekty"_s }, { u"B17"_s, u"Zahrady Morava s.r.o."_s },
                { u"C17"_s, u"Lipová 12, Brno"_s }, { u"B18"_s, u"Statutární město"_s },
                { u"C18"_s, u"Náměstí 1"_s }, { u"B19"_s, u"Správa parků"_s }, { u"C19"_s, u"Parková 3"_s },
                // row 20 empty; the second: five rows, dates of 0 and none empty
                { u"A21"_s, u"Obsah Závazku"_s }, { u"B21"_s, u"Výsadba stromů"_s },
                { u"A22"_s, u"Stav závazku"_s }, { u"B22"_s, u"Nesplněn"_s }, { u"A23"_s, u"Datum plnění"_s },
                { u"A24"_s, u"Doba trvání"_s }, { u"A25"_s, u"Povinné subjekty"_s },
                // row 26 empty; the third: an unknown state and dates before day 0 show nothing
                { u"A27"_s, u"Obsah Závazku"_s }, { u"B27"_s, u"Záruka"_s }, { u"A28"_s, u"Stav závazku"_s },
                { u"A29"_s, u"Datum plnění"_s }, { u"C29"_s, u"po předání"_s },
                { u"A30"_s, u"Doba trvání"_s }, { u"A31"_s, u"Povinné subjekty"_s },
                { u"B31"_s, u"Statutární město"_s }, { u"C31"_s, u"Náměstí 1"_s } }));
    EXPECT_EQ(x.lastRow(), 31);
    // A text that looks like a formula stays a text.
    EXPECT_TRUE(x.cells().value(u"B10"_s).formula.isEmpty());
    // Stored as a number, "00064581" would lose its zeros and become 64581.
    EXPECT_FALSE(x.cells().value(u"C10"_s).isNumber);

    QStringList merges = x.merges();
    merges.sort();
    // Merged are the contract's name, the two section headings and the first row of each
    // obligation, at 13, 21 and 27. Both lists are sorted before comparing, so the order in the
    // file does not matter.
    QStringList expectedMerges
        = { u"B2:D2"_s, u"A7:D7"_s, u"A12:D12"_s, u"B13:D13"_s, u"B21:D21"_s, u"B27:D27"_s };
    expectedMerges.sort();
    EXPECT_EQ(merges, expectedMerges);

    // Only the title and the section headings are bold; column titles, labels and values are
    // checked as plain.
    for (const char* bold : { "A1", "A7", "A12" })
        EXPECT_TRUE(x.style(QLatin1String(bold)).bold) << bold;
    for (const char* plain : { "A2", "B2", "A8", "B8", "A13", "B13", "A17", "B17", "D3" })
        EXPECT_FALSE(x.style(QLatin1String(plain)).bold) << plain;

    // The view is fed from the file that was read back, not from the sheet in memory, so the
    // picture shows what was really written.
    const platform::Sheet read = sheetOfFile(x);
    platform::SheetView view(read);
    view.resize(900, 720);
    shootWindow(view, u"contract-sheet"_s);
}

// The grid's columns 1 to 3 (200 pixels) are the file's A to C; D keeps the default width.
TEST(ContractSheet, ColumnsAToCAreTwoHundredPixels)
{
    QTemporaryDir dir;
    // No code list is needed here: a null one only leaves the state names empty, and the widths do
    // not depend on them.
    const XlsxReader x = written(contractSheet(threeObligations(), nullptr), dir);
    const QString cols = x.columnWidthsXml();
    // 200 pixels in the file's units: whole 256ths of 200 / 7 (a digit is 7 pixels wide).
    const QString width = u"width=\"%1\""_s.arg(QString::number(std::floor(200.0 / 7 * 256) / 256, 'g', 12));
    EXPECT_TRUE(cols.contains(width)) << cols.toStdString();
    EXPECT_TRUE(cols.contains(u"min=\"1\""_s)) << cols.toStdString();
    EXPECT_TRUE(cols.contains(u"max=\"3\""_s)) << cols.toStdString();
    EXPECT_FALSE(cols.contains(u"max=\"4\""_s)) << cols.toStdString();
}

TEST(ContractSheet, ContractsWithoutPartiesOrObligations)
{
    // The tail holds just the cells expected below the common head. The subjects need one table
    // per bond, in the same order.
    struct Case {
        const char* what;
        std::vector<Bond> bonds;
        std::vector<ResultTable> subjects;
        Cells tail;
        int lastRow;
    };
    // Without parties the list still takes up row 9, so the heading moves up from row 12 to row
    // 10. One obligation without subjects then fills 11 to 15, as its label row is written even
    // with nothing beside it.
    const std::vector<Case> cases = {
        // Row 9 under the titles empty; the list ends with the obligations' heading.
        { "nothing", {}, {}, { { u"A10"_s, u"Závazky"_s } }, 10 },
        { "one obligation without subjects",
            { { 5, "Předání díla", 3, day(QDate(2024, 1, 31)), "", QVariant(), "" } }, { subjects({}) },
            { { u"A10"_s, u"Závazky"_s }, { u"A11"_s, u"Obsah Závazku"_s }, { u"B11"_s, u"Předání díla"_s },
                { u"A12"_s, u"Stav závazku"_s }, { u"B12"_s, u"Splněn"_s }, { u"A13"_s, u"Datum plnění"_s },
                { u"B13"_s, u"31.01.2024"_s }, { u"A14"_s, u"Doba trvání"_s },
                { u"A15"_s, u"Povinné subjekty"_s } },
            15 },
    };
    const auto codeList = states();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TContractSheetData d;
        d.mdContract = head();
        d.mdProjectSubj = parties({});
        d.mdBond = bonds(c.bonds);
        d.mdBondSubj = c.subjects;
        // A new directory for each case, so that no case can read the file of the one before.
        QTemporaryDir dir;
        const XlsxReader x = written(contractSheet(d, codeList.get()), dir);
        expectCells(x, with(kHead, c.tail));
        EXPECT_EQ(x.lastRow(), c.lastRow);
        EXPECT_TRUE(x.merges().contains(u"A10:D10"_s));
        EXPECT_TRUE(x.style(u"A10"_s).bold);
    }
}

// The code list is shared: windows bound to it follow its current row, which the sheet leaves.
TEST(ContractSheet, StatesAreLookedUpWithoutMovingTheCodeList)
{
    const auto codeList = states();
    // A picker showing only the active states hides none of them from the sheet.
    codeList->setActiveRowsFilter();
    codeList->setFiltered(true);
    ASSERT_EQ(codeList->recordCount(), 2);
    codeList->setRecNo(1);
    int scrolls = 0;
    // Connected only after the row has been set, so the counter sees just the moves made while the
    // sheet is built. Going away and coming back would leave recNo unchanged but still be caught
    // here.
    QObject::connect(codeList.get(), &platform::DataSet::afterScroll, [&] { ++scrolls; });
    const platform::Sheet sheet = contractSheet(threeObligations(), codeList.get());
    EXPECT_EQ(codeList->recNo(), 1);
    EXPECT_EQ(codeList->value(u"NAME"_s).toString(), u"Plněn průběžně"_s);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(sheet.cell(14, 2).text, u"Plněn průběžně"_s);
    // The second obligation has the archived state, so its name must be found although the filter
    // hides that row.
    EXPECT_EQ(sheet.cell(22, 2).text, u"Nesplněn"_s);

    EXPECT_EQ(bondStateName(codeList.get(), qint64(3)), u"Splněn"_s);
    // An unknown ID, a null ID and a missing list all give an empty text instead of an error.
    // QString compares null and empty as equal, so callers should not tell them apart.
    EXPECT_EQ(bondStateName(codeList.get(), qint64(99)), QString());
    EXPECT_EQ(bondStateName(codeList.get(), QVariant()), QString());
    EXPECT_EQ(bondStateName(nullptr, qint64(1)), QString());
    EXPECT_EQ(codeList->recNo(), 1);
}

TEST(ContractSheet, DateTexts)
{
    // Day 0, earlier days and a null value give no text. The last case shows that the type counts
    // too: a string that reads like a date is not parsed, it gives an empty text.
    const struct {
        QVariant value;
        QString text;
    } cases[] = { { day(QDate(2024, 2, 29)), u"29.02.2024"_s }, { day(QDate(1900, 1, 1)), u"01.01.1900"_s },
        { days(0), QString() }, { days(-1), QString() }, { QVariant(), QString() },
        { QVariant(u"2024-01-01"_s), QString() } };
    for (const auto& c : cases)
        EXPECT_EQ(mdContractDateGetText(c.value), c.text) << c.value.toString().toStdString();
}

// --- the report on a scripted server ---

// A session logged in to the scripted server.
void logIn(TestSession& session)
{
    // The three answers are scripted before Connect, so that they are in place when the login asks
    // for them.
    TJSONStringList rights;
    rights.List = { u"Role_Project_Admin"_s };
    session.channel->answer(u"TdsnSystem.getRights"_s, TJSONStringList::ToJSON(&rights));
    TUserInfo user;
    user.IDAuth = 4242;
    session.channel->answer(u"TdsnSystem.getUserInfo"_s, TUserInfo::ToJSON(&user));
    TServerInfo server;
    server.LocaleInfo = platform::FormatSettings::current();
    session.channel->answer(u"TdsnSystem.getServerInfo"_s, TServerInfo::ToJSON(&server));
    session.Connect(u"prof"_s, u"jana"_s, u"heslo"_s, TdmAppSession::PrivateServer);
    // Drops the login's own calls, so that tests inspecting the call list see only what the report
    // did.
    session.channel->clearCalls();
}

// Message boxes and the desktop hooks are set through static functions and shared by the whole
// process, so SetUp replaces them and TearDown puts them back. The scripted answers here describe
// the same contract as threeObligations().
class ContractReport : public testing::Test {
protected:
    void SetUp() override
    {
        MessageBoxes::reset();
        logIn(session);
        session.channel->answer(u"TdsnProject.getRecordInit"_s, head());
        const TContractSheetData d = threeObligations();
        session.channel->answer(u"TdsnProjectSubj.getResult"_s, d.mdProjectSubj);
        session.channel->answer(u"TdsnProjectBond.getResult"_s, d.mdBond);
        // The answer is picked by the count of reads, not by the filter: the first read gets the
        // subjects of obligation 11, the second those of 12, the third those of 13. The report
        // must therefore read in list order. The data is captured by value because the handler
        // runs after SetUp has returned.
        session.channel->on(u"TdsnProjectBondSubj.getResult"_s, [this, d](const auto&) {
            return platform::MethodValue(d.mdBondSubj.at(size_t(subjectReads++ % 3)));
        });
        TfrmXLSReport::Desktop desktop;
        // Returns whatever the test has put into chosen at that moment; an empty path plays the
        // part of a cancelled dialog.
        desktop.chooseSaveFile = [this](const QString&, bool) {
            ++asked;
            return chosen;
        };
        desktop.openFile = [this](const QString& path) { opened << path; };
        TfrmXLSReport::setDesktop(desktop);
        chosen = dir.filePath(u"prehled.xlsx"_s);
    }
    void TearDown() override
    {
        TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
        MessageBoxes::reset();
    }

    void run(int answer)
    {
        // The answer has to be set first, because the question comes up inside Execute. Of the two
        // IDs, 7 and 70 both go to getRecordInit, while 70 alone is the ID_VER of the filters.
        MessageBoxes::setNextAnswer(answer);
        TfrmXLSRepContractDetail(session, nullptr, codeList.get()).Execute(7, 70);
    }

    // The calls of a method, in order.
    std::vector<FakeServerChannel::Call> callsOf(const QString& method) const
    {
        std::vector<FakeServerChannel::Call> found;
        // Whole names are compared, so asking for "TdsnProjectBond.getResult" does not also
        // collect the calls of "TdsnProjectBondSubj.getResult".
        for (const auto& c : session.channel->calls())
            if (c.method == method)
                found.push_back(c);
        return found;
    }

    static QString filterText(const FakeServerChannel::Call& call)
    {
        // The filter travels as JSON in the first parameter. It becomes text such as "ID_VER=70",
        // with several fields joined by a semicolon. If the parameter holds another type, std::get
        // throws and the test fails.
        const auto filter = TFiltrList::FromJSON(std::get<nlohmann::ordered_json>(call.params.at(0)));
        QStringList parts;
        for (const auto& f : filter->Fields)
            parts << f->Field + u'=' + f->Value;
        return parts.join(u';');
    }

    TestSession session;
    std::unique_ptr<platform::DataSet> codeList = states();
    QTemporaryDir dir;
    QString chosen;
    int asked = 0;
    int subjectReads = 0;
    QStringList opened;
};

TEST_F(ContractReport, ReadsItsOwnStoreAndSavesTheSheet)
{
    run(MessageBoxes::Save);
    EXPECT_TRUE(MessageBoxes::shown().size() == 1) << "only the open-or-save question";
    ASSERT_TRUE(QFile::exists(chosen));
    EXPECT_TRUE(opened.isEmpty());
    const XlsxReader x(chosen);
    EXPECT_EQ(x.text(u"A1"_s), u"Přehled smlouvy S-2024/017"_s);
    EXPECT_EQ(x.text(u"B14"_s), u"Plněn průběžně"_s);
    // The third subject of the first obligation; together with B31 it shows that each read landed
    // under its own obligation.
    EXPECT_EQ(x.text(u"B19"_s), u"Správa parků"_s);
    EXPECT_EQ(x.text(u"B31"_s), u"Statutární město"_s);
    EXPECT_EQ(x.lastRow(), 31);

    const auto init = callsOf(u"TdsnProject.getRecordInit"_s);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(std::get<qint64>(init[0].params.at(0)), 7);
    EXPECT_EQ(std::get<qint64>(init[0].params.at(1)), 70);
    // Every filter and read goes to the report's store, never to a tab's.
    const QString store = u"REPORT_CONTRACT_STORE"_s;
    // The store's name is the second parameter of setFiltr, after the filter, but the first one of
    // getResult.
    for (const auto& c : session.channel->calls()) {
        if (c.method.endsWith(u".setFiltr"_s))
            EXPECT_EQ(std::get<QString>(c.params.at(1)), store) << c.method.toStdString();
        else if (c.method.endsWith(u".getResult"_s))
            EXPECT_EQ(std::get<QString>(c.params.at(0)), store) << c.method.toStdString();
    }
    for (const char* module : { "TdsnProjectBond", "TdsnProjectSubj" }) {
        const auto filters = callsOf(QLatin1String(module) + u".setFiltr"_s);
        ASSERT_EQ(filters.size(), 1u) << module;
        EXPECT_EQ(filterText(filters[0]), u"ID_VER=70"_s) << module;
    }
    // One filter and one read per obligation, in the list's order.
    const auto bondFilters = callsOf(u"TdsnProjectBondSubj.setFiltr"_s);
    ASSERT_EQ(bondFilters.size(), 3u);
    EXPECT_EQ(filterText(bondFilters[0]), u"ID_BOND=11"_s);
    EXPECT_EQ(filterText(bondFilters[1]), u"ID_BOND=12"_s);
    EXPECT_EQ(filterText(bondFilters[2]), u"ID_BOND=13"_s);
    EXPECT_EQ(subjectReads, 3);
    // Every connection the report opened has been closed again.
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount());
    EXPECT_EQ(codeList->recNo(), 3);
}

TEST_F(ContractReport, OpeningWritesAFreshFileAndOpensIt)
{
    run(MessageBoxes::Open);
    // Opening must not bring up the save dialog.
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_NE(opened[0], chosen);
    EXPECT_EQ(XlsxReader(opened[0]).text(u"A12"_s), u"Závazky"_s);
    // The file does not go to the path chosen in the fixture, so the test removes it itself.
    QFile::remove(opened[0]);
}

TEST_F(ContractReport, CancelledSaveWritesNothingAndAnExistingFileIsReplaced)
{
    const QString wanted = chosen;
    // An empty path makes the scripted save dialog report a cancel. The dialog must have been
    // shown once, and the directory must still be empty afterwards.
    chosen.clear();
    run(MessageBoxes::Save);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dir.isValid() && QDir(dir.path()).isEmpty());
    EXPECT_EQ(MessageBoxes::shown().size(), 1);

    chosen = wanted;
    {
        // The inner block closes the file, and so flushes it, before the report runs. Its content
        // is no workbook, so reading the title back later proves that it was replaced and not
        // kept.
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stary obsah");
    }
    // Without this the question from the cancelled run would be counted again.
    MessageBoxes::clearShown();
    run(MessageBoxes::Save);
    EXPECT_EQ(MessageBoxes::shown().size(), 1) << "no question before the file is replaced";
    EXPECT_EQ(XlsxReader(chosen).text(u"A1"_s), u"Přehled smlouvy S-2024/017"_s);
}

// A failing read is shown without the server's prefix; nothing is written, the connection is
// closed and the cursor comes back.
TEST_F(ContractReport, FailuresAreShownAndWriteNothing)
{
    struct Case {
        const char* what;
        QString method; // the failing method
        QString shown; // empty: the server's message after its prefix
        bool noHead = false;
        bool loggedIn = true;
    };
    const std::vector<Case> cases = {
        { "head", u"TdsnProject.getRecordInit"_s, {} },
        { "parties", u"TdsnProjectSubj.getResult"_s, {} },
        { "obliged subjects", u"TdsnProjectBondSubj.getResult"_s, {} },
        { "a filter", u"TdsnProjectBond.setFiltr"_s, {} },
        { "no such contract", {}, u"Smlouva nebyla nalezena."_s, true },
        // Not a server error: the cause goes to the log, the user learns that nothing came of it.
        { "logged out", {}, u"Přehled smlouvy se nepodařilo sestavit."_s, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a session of its own, so one case's failure script cannot reach the next.
        // The save dialog and the chosen path still come from the fixture.
        TestSession failing;
        if (c.loggedIn)
            logIn(failing);
        // The fallback for methods without their own script. It returns real obligations, because
        // with none the report would never read the obliged subjects and that case would not fail.
        // The lambda refers to the loop's case by reference, which holds because the session ends
        // with the same iteration.
        failing.channel->otherwise([&](const QString& method, const auto&, platform::ResultKind kind) {
            if (method == u"TdsnProject.getRecordInit"_s) {
                ResultTable contract = head();
                // A table with its columns but no row is how a contract that does not exist looks
                // to the report.
                if (c.noHead)
                    contract.rows = platform::ResultRows();
                return platform::MethodValue(contract);
            }
            if (method == u"TdsnProjectBond.getResult"_s)
                return platform::MethodValue(threeObligations().mdBond);
            if (kind == platform::ResultKind::Table)
                return platform::MethodValue(subjects({}));
            return platform::MethodValue(platform::NoValue {});
        });
        if (!c.method.isEmpty())
            failing.channel->fail(c.method, 500, u"TdsnModule.read: Záznam nelze načíst"_s);
        MessageBoxes::reset();
        // Save is prepared although no question is expected: if the report went on after a
        // failure, the dialog would be asked and the checks below would notice.
        MessageBoxes::setNextAnswer(MessageBoxes::Save);
        // Starts from a known shape, so that the check after the run does not depend on an earlier
        // test.
        platform::ScreenCursor::set(platform::ScreenCursor::Shape::Arrow);
        TfrmXLSRepContractDetail(failing, nullptr, codeList.get()).Execute(7, 70);
        EXPECT_EQ(platform::ScreenCursor::current(), platform::ScreenCursor::Shape::Arrow);
        EXPECT_EQ(failing.channel->openCount(), failing.channel->closeCount());
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(QFile::exists(chosen));
        const auto boxes = MessageBoxes::shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].kind, MessageBoxes::Kind::Error);
        // For the scripted failure the prefix "TdsnModule.read: " is gone and "Záznam nelze
        // načíst" remains. Surrounding white space is not judged.
        EXPECT_EQ(boxes[0].text.trimmed(), c.shown.isEmpty() ? u"Záznam nelze načíst"_s : c.shown);
        // The user's text for this case is general, so the log must hold an error entry from
        // Execute.
        if (!c.loggedIn)
            EXPECT_TRUE(std::any_of(failing.log.begin(), failing.log.end(),
                [](const TestSession::LogEntry& e) { return e.level == 'E' && e.function == u"Execute"_s; }));
    }
}

} // namespace
