/*
 * Checks how a data table becomes an xlsx file, first by calling writeGridSheet and reading the
 * file back with XlsxReader, then through TfrmXLSReport, which asks the user and opens or saves
 * the result. Answers queued in MessageBoxes play the user, and two functions given to setDesktop
 * play the save dialog and the opening of files. Both are shared static state, so a test that
 * replaces them restores them before it ends. For N records the sheet has titles in row 1, data in
 * rows 2 to N + 1 and any footer in rows N + 3 and N + 4.
 */
#include "lists/u_XLSGridWriter.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DateTime.h"
#include "platform/MessageBoxes.h"
#include "platform/Sheet.h"
#include "platform/TempFolder.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ColumnType;
using platform::DataSet;
using platform::MessageBoxes;

namespace {

// The hidden ID takes no place in the sheet, so NAME, AMOUNT, START and DONE land in columns A to
// D, while in the table they keep the indexes 1 to 4.
std::vector<platform::Column> columns()
{
    return { { .name = u"ID"_s, .type = ColumnType::Id, .visible = false },
        { .name = u"NAME"_s, .label = u"Název"_s },
        { .name = u"AMOUNT"_s, .type = ColumnType::Money, .label = u"Částka"_s },
        { .name = u"START"_s, .type = ColumnType::DateTime, .label = u"Zahájení"_s },
        { .name = u"DONE"_s, .type = ColumnType::Boolean, .label = u"Hotovo"_s } };
}

class XlsExportTest : public testing::Test {
protected:
    QTemporaryDir dir;
    DataSet table { columns() };

    // Record i has the amount i * 1000.25, starts on day i of May 2024 and is done when i is even.
    // The day limits rows to 31, because the result of fromParts is dereferenced without a check.
    void fill(int rows)
    {
        for (int i = 1; i <= rows; ++i)
            table.appendRecord(
                { { u"ID"_s, i }, { u"NAME"_s, u"Řádek %1"_s.arg(i) }, { u"AMOUNT"_s, i * 1000.25 },
                    { u"START"_s, QVariant::fromValue(*platform::DateTime::fromParts(2024, 5, i)) },
                    { u"DONE"_s, i % 2 == 0 } });
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    TXLSFooter footer(const QString& id, const QString& name) const
    {
        return { id, name, u"Číslo projektu:"_s, u"Název projektu:"_s };
    }
};

TEST_F(XlsExportTest, WritesTitlesRowsBordersAndFooter)
{
    fill(3);
    // This is the fourth record, so N is 4 from here on: the data ends in row 5 and the footer
    // starts in row 7.
    table.append();
    table.setValue(u"ID"_s, 4); // a row with empty cells keeps its borders
    table.post();
    writeGridSheet(table, path("a.xlsx"), footer(u"P-17"_s, u"Most přes řeku"_s), dir.path());
    const XlsxReader x(path("a.xlsx"));

    const QStringList titles { u"Název"_s, u"Částka"_s, u"Zahájení"_s, u"Hotovo"_s };
    for (int c = 0; c < titles.size(); ++c) {
        const QString ref = QString(QChar(u'A' + c)) + u'1';
        SCOPED_TRACE(ref.toStdString());
        EXPECT_EQ(x.text(ref), titles[c]) << "visible columns only, by their labels";
        EXPECT_EQ(x.style(ref).fill, u"FFC0C0C0"_s);
        EXPECT_TRUE(x.bordered(ref));
    }
    EXPECT_FALSE(x.has(u"E1"_s));
    EXPECT_EQ(x.text(u"A2"_s), u"Řádek 1"_s);
    EXPECT_TRUE(x.cells()[u"B3"_s].isNumber);
    // Row 3 is record 2, so the amount is 2 * 1000.25 = 2000.5, and as 2 is even, D3 below reads
    // Ano.
    EXPECT_DOUBLE_EQ(x.text(u"B3"_s).toDouble(), 2000.5);
    EXPECT_EQ(x.style(u"B3"_s).numberFormat, u"#,##0.00"_s);
    EXPECT_DOUBLE_EQ(x.text(u"C2"_s).toDouble(), platform::DateTime::fromParts(2024, 5, 1)->toDays());
    EXPECT_EQ(x.style(u"C2"_s).numberFormat, u"dd.mm.yyyy"_s);
    EXPECT_EQ(x.text(u"D3"_s), u"Ano"_s);
    for (const QString& ref : { u"A5"_s, u"B5"_s, u"C5"_s, u"D5"_s }) {
        SCOPED_TRACE(ref.toStdString());
        EXPECT_TRUE(x.bordered(ref)) << "rows 2 to N + 1 are bordered";
        EXPECT_TRUE(x.text(ref).isEmpty());
    }
    EXPECT_FALSE(x.has(u"A6"_s)) << "N + 2 stays empty";
    EXPECT_EQ(x.text(u"A7"_s), u"Číslo projektu:"_s);
    // The number is written with an underscore in front, the name below as it is.
    EXPECT_EQ(x.text(u"B7"_s), u"_P-17"_s);
    EXPECT_EQ(x.text(u"A8"_s), u"Název projektu:"_s);
    EXPECT_EQ(x.text(u"B8"_s), u"Most přes řeku"_s);
    EXPECT_FALSE(x.bordered(u"A7"_s));
    EXPECT_FALSE(x.bordered(u"B8"_s));
    EXPECT_EQ(x.lastRow(), 8);
    // 150 / 7 is 21.4286, and cut down to whole steps of 1/256 it gives 5485 / 256 = 21.42578125.
    EXPECT_TRUE(x.columnWidthsXml().contains(u"width=\"21.42578125\""_s)) << "150 pixels a column";
}

TEST_F(XlsExportTest, ADateOfZeroOrLessIsExportedEmptyAsTheGridShowsIt)
{
    fill(1);
    // Zero and one day before it, 24 * 3600 * 1000 = 86,400,000 ms; the two records become sheet
    // rows 3 and 4.
    for (const qint64 ms : { qint64(0), qint64(-86'400'000) }) {
        table.append();
        table.setValue(u"START"_s, QVariant::fromValue(platform::DateTime::fromMsecs(ms)));
        table.post();
    }
    writeGridSheet(table, path("d.xlsx"), footer({}, {}), dir.path());
    const XlsxReader x(path("d.xlsx"));
    // A real date in the same column is a number, so the empty cells that follow are due to their
    // values.
    EXPECT_TRUE(x.cells()[u"C2"_s].isNumber);
    for (const QString& ref : { u"C3"_s, u"C4"_s }) {
        SCOPED_TRACE(ref.toStdString());
        // displayText counts rows and columns from 0 and includes the hidden ID, so cell C3 is row
        // 1, column 3.
        EXPECT_TRUE(table.displayText(ref == u"C3"_s ? 1 : 2, 3).isEmpty()) << "the grid's text";
        EXPECT_TRUE(x.text(ref).isEmpty()) << "not the number 0";
        EXPECT_TRUE(x.bordered(ref));
    }
}

TEST_F(XlsExportTest, FooterOnlyWithAProjectNumber)
{
    struct Case {
        const char* what;
        int rows;
        QString id, name;
        int idRow; // 0: no footer
    };
    // idRow is the number of records plus 3: 0 records give 3 and 1 record gives 4. A number made
    // of blanks counts as none, even beside a name.
    const Case cases[] = {
        { "empty list in a project", 0, u"P-1"_s, u"Název"_s, 3 },
        { "blank number, a name", 2, u"   "_s, u"Název"_s, 0 },
        { "outside a project", 2, QString(), QString(), 0 },
        { "number without a name", 1, u"P-2"_s, QString(), 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fill appends, so without clearing, the records of the previous case would be counted
        // too.
        table.clear();
        fill(c.rows);
        writeGridSheet(table, path("f.xlsx"), footer(c.id, c.name), dir.path());
        const XlsxReader x(path("f.xlsx"));
        // With a footer the name line follows the number even if the name is empty; without one
        // the last record ends the sheet.
        EXPECT_EQ(x.lastRow(), c.idRow ? c.idRow + 1 : c.rows + 1);
        if (c.idRow)
            EXPECT_EQ(x.text(u"B%1"_s.arg(c.idRow)), u"_"_s + c.id);
    }
}

TEST_F(XlsExportTest, AFileThatCannotBeWrittenIsReported)
{
    fill(1);
    try {
        // The parent folder is missing, and the writer must throw rather than create it.
        writeGridSheet(table, path("missing/folder/x.xlsx"), footer(QString(), QString()), dir.path());
        FAIL() << "no error";
    } catch (const EXLSWriteError& e) {
        EXPECT_EQ(e.userText(),
            u"Soubor %1 nelze zapsat. Složka %2 neexistuje."_s.arg(
                path("missing/folder/x.xlsx"), path("missing/folder")));
    }
    // Through the exporter the user is told, in Czech, and nothing reaches the caller's handler,
    // which would log it a second time.
    TfrmXLSReport::setDesktop(
        { [&](const QString&, bool) { return path("missing/folder/x.xlsx"); }, [](const QString&) {} });
    MessageBoxes::reset();
    // Answers the box that asks what to do with the export; the second box is then the error
    // itself.
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    TfrmXLSReport report(nullptr, &table);
    EXPECT_NO_THROW(report.Execute(u"Seznam"_s, QString(), QString()));
    ASSERT_EQ(MessageBoxes::shown().size(), 2);
    EXPECT_EQ(MessageBoxes::shown()[1].kind, MessageBoxes::Kind::Error);
    EXPECT_TRUE(MessageBoxes::shown()[1].text.startsWith(
        u"Soubor "_s + path("missing/folder/x.xlsx") + u" nelze zapsat."_s))
        << MessageBoxes::shown()[1].text.toStdString();
    // The functions set above refer to this test's fixture, which is gone once the test ends.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    MessageBoxes::reset();
}

TEST_F(XlsExportTest, AReportGridReplacesAnExistingFileOnlyAfterItsOwnQuestion)
{
    platform::Sheet sheet(3, 3);
    sheet.setText(1, 1, u"nový"_s);
    const QString target = path("sestava.xlsx");
    // Starts as true so that the false expected below proves that the dialog function was called.
    bool dialogAsked = true;
    TfrmXLSReport::setDesktop({ [&](const QString&, bool dialogAsks) {
                                   dialogAsked = dialogAsks;
                                   return target;
                               },
        [](const QString&) {} });
    for (const bool yes : { false, true }) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(MessageBoxes::Save);
        // Queued answers are used in order: the first for the save box, this one for the overwrite
        // question.
        MessageBoxes::setNextAnswer(yes ? MessageBoxes::Yes : MessageBoxes::No);
        TfrmXLSReport::exportSheet(
            nullptr, u"actExport"_s, u"Sestava"_s, sheet, {}, TfrmXLSReport::overwriteQuestion());
        EXPECT_FALSE(dialogAsked) << "one question, not the dialog's as well";
        ASSERT_EQ(MessageBoxes::shown().size(), 2);
        EXPECT_EQ(MessageBoxes::shown()[1].kind, MessageBoxes::Kind::QuestionYesNo);
        EXPECT_EQ(MessageBoxes::shown()[1].text,
            u"Soubor "_s + target + u" již existuje\r\r\nChcete ho přepsat ?"_s);
        // The old file is 3 bytes long, so a larger size means that the sheet has replaced it.
        EXPECT_EQ(QFileInfo(target).size() > 3, yes);
    }
    // The matrix asks its shorter question; a new file is written without one.
    QFile::remove(target);
    MessageBoxes::reset();
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    TfrmXLSReport::exportSheet(
        nullptr, u"actExport"_s, u"Sestava"_s, sheet, {}, TfrmXLSReport::shortOverwriteQuestion());
    EXPECT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(QFile::exists(target));
    MessageBoxes::reset();
    // The previous export left the target in place, so this time the question does appear.
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    TfrmXLSReport::exportSheet(
        nullptr, u"actExport"_s, u"Sestava"_s, sheet, {}, TfrmXLSReport::shortOverwriteQuestion());
    EXPECT_EQ(MessageBoxes::shown().value(1).text, u"Soubor "_s + target + u" existuje. Přepsat ?"_s);
    // A list's export leaves the question to the dialog.
    MessageBoxes::reset();
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    fill(1);
    TfrmXLSReport(nullptr, &table).Execute(u"Seznam"_s, QString(), QString());
    // The flag was still false from the exports above, so true can only come from this Execute.
    EXPECT_TRUE(dialogAsked);
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    MessageBoxes::reset();
}

TEST_F(XlsExportTest, AsksThenOpensSavesOrGoesBack)
{
    fill(2);
    QStringList opened;
    // Collects the names over the cases and is not cleared with opened; its first entry comes from
    // the save case.
    QStringList proposed;
    QString chosen;
    TfrmXLSReport::setDesktop({ [&](const QString& name, bool) {
                                   proposed << name;
                                   return chosen;
                               },
        [&](const QString& p) { opened << p; } });
    struct Case {
        const char* what;
        int answer;
        QString chosen;
        bool opens;
        bool saves;
    };
    // The back case carries a path although no dialog is expected, so that a save made regardless
    // would leave never.xlsx behind.
    const Case cases[] = {
        { "open", MessageBoxes::Open, QString(), true, false },
        { "save", MessageBoxes::Save, path("saved.xlsx"), false, true },
        { "save, dialog cancelled", MessageBoxes::Save, QString(), false, false },
        { "back", MessageBoxes::Back, path("never.xlsx"), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        QFile::remove(path("saved.xlsx"));
        chosen = c.chosen;
        MessageBoxes::reset();
        MessageBoxes::setNextAnswer(c.answer);
        TfrmXLSReport report(nullptr, &table);
        report.Execute(u"Seznam Identifikátorů"_s, u"P-9"_s, u"Projekt"_s);
        ASSERT_EQ(MessageBoxes::shown().size(), 1);
        EXPECT_EQ(MessageBoxes::shown().first().kind, MessageBoxes::Kind::FileOperation);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            const QFileInfo file(opened.first());
            // absolutePath has no closing slash, while privateTempDir ends with one.
            EXPECT_EQ(file.absolutePath() + u'/', platform::privateTempDir()) << "only in the private folder";
            // The space, á and ů have each become an underscore; what follows the dash is left
            // open.
            EXPECT_TRUE(file.fileName().startsWith(u"Seznam_Identifik_tor_-"_s))
                << file.fileName().toStdString();
            EXPECT_EQ(file.suffix(), u"xlsx"_s);
            EXPECT_EQ(XlsxReader(file.filePath()).text(u"B5"_s), u"_P-9"_s);
            // The fixture removes its own folder on teardown, and this file is in the private one.
            QFile::remove(file.filePath());
        }
        EXPECT_EQ(QFile::exists(path("saved.xlsx")), c.saves);
        EXPECT_FALSE(QFile::exists(path("never.xlsx")));
        EXPECT_EQ(table.recordCount(), 2) << "the caller's table is left as it was";
    }
    EXPECT_EQ(proposed.value(0), u"Seznam_Identifik_tor_.xlsx"_s);
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    MessageBoxes::reset();
}

} // namespace
