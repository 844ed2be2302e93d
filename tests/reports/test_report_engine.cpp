/*
 * Follows a report from its description to the finished files. layout() turns a Report, made of
 * bands and sections over a DataSet, into pages of positioned text runs, and the tests find runs
 * by their text to see on which page and where they landed. The same Layout is then written as
 * PDF, RTF and XLSX and the files are read back, directly and through the preview window with its
 * save dialog. Sections only point to their data sets, so a data set has to outlive the layout()
 * call.
 */
#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "reports/ReportModel.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "support/ExportFiles.h"
#include "support/FileDialogAnswer.h"
#include "support/ServerCzechFormat.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace reports;

namespace {

// A report of one list section over a canned table: a heading, the rows and a footer with a sum.
struct CannedReport {
    platform::DataSet rows { { platform::column(u"NAME"_s, platform::ColumnType::Text),
        platform::column(u"AMOUNT"_s, platform::ColumnType::Float),
        platform::column(u"NOTE"_s, platform::ColumnType::Text) } };
    Report report;

    CannedReport()
    {
        report.title = u"Zkušební sestava"_s;
        report.titleBand.fields.push_back({ .text = u"Titulek"_s, .bold = true });
        report.pageFooter.ruleAbove = true;
        report.pageFooter.fields.push_back({ .width = 100, .text = report.title });
        report.pageFooter.fields.push_back(
            { .x = 100, .width = 90, .text = u"Strana: "_s, .pageNumber = true, .align = Qt::AlignRight });
        Section s;
        s.name = u"list"_s;
        // The section points at the member beside it, so a copied CannedReport would still print
        // the rows of the original.
        s.table = &rows;
        Band heading;
        heading.fields.push_back({ .text = u"Seznam položek"_s, .bold = true, .frame = true });
        s.headings.push_back(heading);
        Band row;
        row.fields.push_back({ .width = 60, .column = u"NAME"_s });
        // The three columns start at 0, 60 and 100 mm and end at 190. Tests below recognise the
        // NOTE column by its left edge at 100, so moving it means changing them as well.
        row.fields.push_back(
            { .x = 60, .width = 40, .column = u"AMOUNT"_s, .format = u",0 "_s, .align = Qt::AlignRight });
        row.fields.push_back({ .x = 100, .width = 90, .column = u"NOTE"_s, .wrap = true });
        s.details.push_back(row);
        Band footer;
        footer.fields.push_back({ .width = 60, .text = u"Celkem:"_s });
        // Same column and mask as in the row, but `sum` makes the field print the total over the
        // rows.
        footer.fields.push_back({ .x = 60,
            .width = 40,
            .column = u"AMOUNT"_s,
            .format = u",0 "_s,
            .sum = true,
            .bold = true,
            .align = Qt::AlignRight });
        s.footer = footer;
        report.sections.push_back(s);
    }

    void add(const QString& name, double amount, const QString& note = {})
    {
        rows.appendRecord({ { u"NAME"_s, name }, { u"AMOUNT"_s, amount }, { u"NOTE"_s, note } });
    }
};

// Gives the page, counted from 1, of the first run with exactly this text, or 0 when it was not
// printed. The match is on the whole text, so "Řádek 1" does not find "Řádek 10".
int pageOf(const Layout& layout, const QString& text)
{
    for (size_t p = 0; p < layout.pages.size(); ++p) {
        for (const reports::Run& run : layout.pages[p].runs) {
            if (run.text == text)
                return int(p) + 1;
        }
    }
    return 0;
}

// The result points into the layout passed in, so it must not be a temporary. Null means the text
// was not printed.
const reports::Run* runOf(const Layout& layout, const QString& text)
{
    for (const Page& page : layout.pages) {
        for (const reports::Run& run : page.runs) {
            if (run.text == text)
                return &run;
        }
    }
    return nullptr;
}

class ReportEngine : public testing::Test {
protected:
    // As a member it exists before the test body starts and until it ends. The expected texts,
    // such as "1 235 568 ", are written with a space between the thousands.
    ServerCzechFormat czech;
};

// The three empty strings are the NAME, AMOUNT and NOTE of the one blank row. Its amount stays
// blank, while the sum over no rows still prints as "0 ".
TEST_F(ReportEngine, EmptyTablePrintsItsHeadingAndOneEmptyRowOnOnePage)
{
    CannedReport canned;
    const Layout l = layout(canned.report);
    ASSERT_EQ(l.pages.size(), 1u);
    EXPECT_EQ(l.texts(),
        (QStringList { u"Titulek"_s, u"Seznam položek"_s, QString(), QString(), QString(), u"Celkem:"_s,
            u"0 "_s, u"Zkušební sestava"_s, u"Strana: 1"_s }));
}

TEST_F(ReportEngine, FooterSumsEveryRowByTheMask)
{
    CannedReport canned;
    canned.add(u"a"_s, 1234567.4);
    canned.add(u"b"_s, 1000);
    canned.add(u"c"_s, 0.2);
    const Layout l = layout(canned.report);
    // 1 234 567,4 + 1 000 + 0,2 = 1 235 567,6, no decimals by the mask, with its trailing space.
    const reports::Run* sum = runOf(l, u"1 235 568 "_s);
    ASSERT_NE(sum, nullptr);
    EXPECT_TRUE(sum->bold);
    ASSERT_TRUE(sum->number.has_value());
    // Only the text is rounded; the run keeps the full number beside it. The spreadsheet test
    // below counts on the same when it reads 1000.5 back as a number.
    EXPECT_DOUBLE_EQ(*sum->number, 1235567.6);
    // This row rounds down to 1 234 567. Adding the rounded rows would give 1 235 567, so the 1
    // 235 568 above shows that the sum is rounded only once, at the end.
    EXPECT_NE(runOf(l, u"1 234 567 "_s), nullptr);
}

TEST_F(ReportEngine, ManyRowsPageWithTheTitleOnceAndTheFooterOnEveryPage)
{
    CannedReport canned;
    for (int i = 1; i <= 150; ++i)
        canned.add(u"Řádek %1"_s.arg(i), i);
    const Layout l = layout(canned.report);
    ASSERT_GE(l.pages.size(), 3u);
    EXPECT_EQ(l.texts().count(u"Titulek"_s), 1);
    EXPECT_EQ(pageOf(l, u"Titulek"_s), 1);
    // Page numbers are counted from 1 while `p` starts at 0, hence the two additions. The small
    // tolerance below allows for rounding in the sums of heights.
    for (size_t p = 0; p < l.pages.size(); ++p) {
        EXPECT_EQ(pageOf(l, u"Strana: %1"_s.arg(p + 1)), int(p) + 1);
        // Nothing runs into the footer's area or off the page.
        for (const reports::Run& run : l.pages[p].runs)
            EXPECT_LE(run.rect.bottom(), l.page.height - l.page.margin + 1e-6) << run.text.toStdString();
    }
    // Every row printed once, in order.
    int last = 0;
    // After the first row, a missing one fails too: pageOf() answers 0 for it, which is less than
    // the page of the row before.
    for (int i = 1; i <= 150; ++i) {
        const int page = pageOf(l, u"Řádek %1"_s.arg(i));
        ASSERT_GE(page, last) << i;
        last = page;
    }
}

// Every word of the memo has its own number, so a word lost, repeated or moved at a page break
// changes the joined text.
TEST_F(ReportEngine, LongMemoSplitsOverPagesAndKeepsEveryWord)
{
    CannedReport canned;
    QString memo;
    for (int i = 0; memo.size() < 2000; ++i)
        memo += u"slovo%1 "_s.arg(i);
    // Lines are joined with single spaces at the end, which leaves none after the last word, so
    // the memo must not end with one either.
    memo = memo.trimmed();
    canned.add(u"memo"_s, 1, memo);
    // A small page makes the memo span several of them.
    canned.report.page.height = 80;
    const Layout l = layout(canned.report);
    ASSERT_GE(l.pages.size(), 3u);
    QStringList lines;
    for (const Page& page : l.pages) {
        for (const reports::Run& run : page.runs) {
            // The page number in the footer starts at 100 mm just like the memo, so the left edge
            // alone cannot tell them apart. The footer's runs are recognised by their height on
            // the page.
            const bool footer
                = run.rect.top() >= l.page.height - l.page.margin - canned.report.pageFooter.height - 1e-6;
            // Keeps the NOTE column only: names start at 0 and amounts at 60 mm from the margin.
            if (run.rect.left() >= l.page.margin + 100 - 1e-6 && !run.text.isEmpty() && !footer)
                lines.append(run.text);
            EXPECT_LE(run.rect.bottom(), l.page.height - l.page.margin + 1e-6);
        }
    }
    EXPECT_EQ(lines.join(u' '), memo);
}

// A word without spaces is cut where the line is full, and joining the pieces with nothing between
// them must give it back whole. An empty text still gives one line, and a line break in the text
// splits it even where the width has room for both parts.
TEST(ReportWrap, WordLongerThanTheLineIsCutAndEmptyTextIsOneLine)
{
    const QFont font = reportFont(PageSetup(), false);
    const QString word(400, u'Ž');
    const QStringList lines = wrapText(word, 30, font);
    EXPECT_GT(lines.size(), 3);
    EXPECT_EQ(lines.join(QString()), word);
    EXPECT_EQ(wrapText(QString(), 30, font), QStringList { QString() });
    EXPECT_EQ(wrapText(u"jedna\ndvě"_s, 100, font), (QStringList { u"jedna"_s, u"dvě"_s }));
}

TEST(ReportColumns, FitWidthsWidensWhatMustFitAndTakesFromWhatSpares)
{
    struct Case {
        const char* what;
        std::vector<double> planned, least, fitted;
    };
    // In each case the fitted widths add up to the planned ones. In the third the first column
    // lacks 15 and the second can spare exactly 15. In the last 80 + 120 = 200 is needed where
    // only 100 is planned, so every column gets its least width halved: 40 and 60.
    const Case cases[] = {
        { "everything fits as planned", { 40, 60 }, { 10, 20 }, { 40, 60 } },
        // 20 missing in the first, taken from the 20 and 10 the others spare: 2/3 and 1/3 of it.
        { "one column too narrow", { 30, 30, 30 }, { 50, 10, 20 }, { 50, 30 - 40.0 / 3, 30 - 20.0 / 3 } },
        { "exactly the least", { 30, 30 }, { 45, 15 }, { 45, 15 } },
        { "more needed than the page", { 50, 50 }, { 80, 120 }, { 40, 60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> got = fitWidths(c.planned, c.least);
        // The loop below indexes both vectors by the size of the first, so a difference in size
        // has to stop the test here.
        ASSERT_EQ(got.size(), c.fitted.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.fitted[i], 1e-9) << i;
    }
}

// A memo's lines fit between the field's insets, where they are painted.
TEST_F(ReportEngine, WrappedLinesFitInsideTheField)
{
    CannedReport canned;
    const QString note = u"Kontakt: jana.novakova@kormidov.cz, odbor správy majetku, tel. 555 100 950."_s;
    // The notes grow by three characters from row to row, starting at 20, so that the line ends
    // fall at many different places in the text.
    for (int i = 0; i < 20; ++i)
        canned.add(u"Řádek %1"_s.arg(i), i, note.left(20 + 3 * i));
    const Layout l = layout(canned.report);
    const QFont font = reportFont(l.page, false);
    int memoLines = 0;
    for (const Page& page : l.pages) {
        for (const reports::Run& run : page.runs) {
            if (run.rect.left() < l.page.margin + 100 - 1e-6 || run.text.isEmpty())
                continue;
            ++memoLines;
            // The inset is taken from both sides, so a line has the field's width less two insets
            // to fit into.
            EXPECT_LE(textWidth(run.text, font), run.rect.width() - 2 * kTextInset + 1e-9)
                << run.text.toStdString();
        }
    }
    EXPECT_GT(memoLines, 20);
}

TEST_F(ReportEngine, HeadingMovesToTheNextPageWithItsFirstRow)
{
    CannedReport canned;
    canned.add(u"první"_s, 1);
    // A section of filler rows before it, sized to leave room for the heading but not the row.
    platform::DataSet filler({ platform::column(u"NAME"_s, platform::ColumnType::Text) });
    Section fill;
    fill.table = &filler;
    Band fillRow;
    fillRow.height = 5;
    fillRow.fields.push_back({ .column = u"NAME"_s });
    fill.details.push_back(fillRow);
    canned.report.sections.insert(canned.report.sections.begin(), fill);
    // Laid out while the filler table is still empty, as a control: it must come to one page,
    // which shows that only the filler rows added later push the heading over.
    const Layout probe = layout(canned.report);
    const double title = canned.report.titleBand.height;
    // What the bands may fill: the page without its two margins and its footer. The count of
    // fillers below is rounded down, so at least 6 mm stay free on page 1 and the heading's 5 mm
    // alone would fit there.
    const double body
        = canned.report.page.height - 2 * canned.report.page.margin - canned.report.pageFooter.height;
    // Leave exactly the heading's height (5 mm) and a little more free on page 1.
    const int fillers = int((body - title - 5 - 1) / 5);
    for (int i = 0; i < fillers; ++i)
        filler.appendRecord({ { u"NAME"_s, u"x%1"_s.arg(i) } });
    const Layout l = layout(canned.report);
    ASSERT_EQ(probe.pages.size(), 1u);
    ASSERT_EQ(l.pages.size(), 2u);
    // The last filler row still being on page 1 shows that the page did not break early, before
    // the heading was reached.
    EXPECT_EQ(pageOf(l, u"x%1"_s.arg(fillers - 1)), 1);
    EXPECT_EQ(pageOf(l, u"Seznam položek"_s), 2);
    EXPECT_EQ(pageOf(l, u"první"_s), 2);
}

// The rows a, b and c have the phases Příprava, Příprava and Realizace. The band is therefore
// printed before a and before c, but not before b, whose phase is that of the row above it.
TEST_F(ReportEngine, GroupBandPrintsWhenItsColumnChanges)
{
    platform::DataSet rows({ platform::column(u"PHASE"_s, platform::ColumnType::Text),
        platform::column(u"NAME"_s, platform::ColumnType::Text) });
    for (const auto& [phase, name] :
        { std::pair { u"Příprava"_s, u"a"_s }, { u"Příprava"_s, u"b"_s }, { u"Realizace"_s, u"c"_s } })
        rows.appendRecord({ { u"PHASE"_s, phase }, { u"NAME"_s, name } });
    Report report;
    Section s;
    s.table = &rows;
    s.groupColumn = u"PHASE"_s;
    Band group;
    group.fields.push_back({ .column = u"PHASE"_s, .bold = true });
    s.group = group;
    Band row;
    row.fields.push_back({ .x = 10, .column = u"NAME"_s });
    s.details.push_back(row);
    report.sections.push_back(s);
    // Without the title and the page footer, the layout's texts are those of the section alone, so
    // the whole list can be compared.
    report.pageFooter.enabled = false;
    report.titleBand.enabled = false;
    EXPECT_EQ(
        layout(report).texts(), (QStringList { u"Příprava"_s, u"a"_s, u"b"_s, u"Realizace"_s, u"c"_s }));
    // A disabled section prints nothing, neither group bands nor rows, and with the other bands
    // already off the layout has no text left.
    report.sections.front().enabled = false;
    EXPECT_TRUE(layout(report).texts().isEmpty());
}

TEST_F(ReportEngine, FilesFromTheLayout)
{
    CannedReport canned;
    // The third row carries braces and a backslash, which are control characters in RTF, so it
    // shows whether the writers escape them.
    for (int i = 1; i <= 120; ++i)
        canned.add(u"Řádek %1"_s.arg(i), i * 1000.5, i == 3 ? u"{závorky} a \\"_s : QString());
    const Layout l = layout(canned.report);
    ASSERT_GE(l.pages.size(), 2u);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString pdf = dir.filePath(u"r.pdf"_s);
    writePdf(l, pdf);
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdfFile.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-"));
    // Every page object of the file, and the font went in with it.
    EXPECT_EQ(pdfBytes.count("/Type /Page\n") + pdfBytes.count("/Type /Page\r")
            + pdfBytes.count("/Type /Page/") + pdfBytes.count("/Type /Page "),
        qsizetype(l.pages.size()));
    EXPECT_TRUE(pdfBytes.contains("/FontFile2"));
    // Read back as a reader shows it: the lines in order, the last on the last page.
    const QString pdfLines = pdfText(pdf);
    EXPECT_LT(pdfLines.indexOf(u"Řádek 1"_s), pdfLines.indexOf(u"Řádek 120"_s));
    EXPECT_TRUE(pdfLines.contains(u"{závorky} a \\"_s));
    // The extracted text has one form feed for each page, the last page included.
    EXPECT_EQ(pdfLines.count(u'\f'), qsizetype(l.pages.size()));

    const QByteArray rtf = rtfText(l);
    EXPECT_NO_THROW(checkRtf(rtf));
    EXPECT_TRUE(rtf.contains("\\u344?\\u225?dek 1\\tab"));
    EXPECT_TRUE(rtf.contains("\\{z\\u225?vorky\\} a \\\\"));
    // Page breaks stand between pages, so there is one fewer than there are pages.
    EXPECT_EQ(rtf.count("\\page"), qsizetype(l.pages.size() - 1));

    const QString xls = dir.filePath(u"r.xlsx"_s);
    writeXls(l, xls);
    const XlsxReader sheet(xls);
    const auto lines = l.printedLines();
    // Each printed line becomes one sheet row, so the title is in row 1, the heading in row 2 and
    // the first record in row 3.
    EXPECT_EQ(sheet.lastRow(), int(lines.size()));
    // The heading's line and the first row: A holds the name, B the amount as a number.
    EXPECT_EQ(sheet.text(u"A2"_s), u"Seznam položek"_s);
    EXPECT_EQ(sheet.text(u"A3"_s), u"Řádek 1"_s);
    EXPECT_TRUE(sheet.cells().value(u"B3"_s).isNumber);
    EXPECT_DOUBLE_EQ(sheet.text(u"B3"_s).toDouble(), 1000.5);

    // The folder "missing" was never created, so no file can be opened in it. Each of the three
    // writers must answer with the same exception type.
    EXPECT_THROW(writePdf(l, dir.filePath(u"missing/r.pdf"_s)), ReportWriteError);
    EXPECT_THROW(writeRtf(l, dir.filePath(u"missing/r.rtf"_s)), ReportWriteError);
    EXPECT_THROW(writeXls(l, dir.filePath(u"missing/r.xlsx"_s)), ReportWriteError);
}

TEST_F(ReportEngine, PreviewSavesByTheExtensionAndReportsWhatFails)
{
    CannedReport canned;
    canned.add(u"a"_s, 1);
    // The preview deletes itself when closed, so it is created with new and watched through a
    // QPointer, which turns null once the object is gone. A preview on the stack would be deleted
    // twice.
    QPointer<ReportPreview> preview = new ReportPreview(layout(canned.report));
    EXPECT_EQ(preview->windowTitle(), u"Zkušební sestava"_s);
    EXPECT_DOUBLE_EQ(preview->view()->zoomFactor(), 1.0);
    QTemporaryDir dir;
    // Clears boxes left from earlier, so that those counted below come from these saves only: none
    // after the two good ones, one after the failed one.
    platform::MessageBoxes::reset();
    EXPECT_TRUE(preview->saveAs(dir.filePath(u"r.rtf"_s)));
    QFile rtf(dir.filePath(u"r.rtf"_s));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    EXPECT_NO_THROW(checkRtf(rtf.readAll()));
    EXPECT_TRUE(preview->saveAs(dir.filePath(u"r.xlsx"_s)));
    EXPECT_EQ(XlsxReader(dir.filePath(u"r.xlsx"_s)).text(u"A3"_s), u"a"_s);
    EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty());
    EXPECT_FALSE(preview->saveAs(dir.filePath(u"missing/r.pdf"_s)));
    ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(platform::MessageBoxes::shown().front().kind, platform::MessageBoxes::Kind::Error);
    EXPECT_EQ(platform::MessageBoxes::shown().front().text,
        u"Soubor %1 nelze zapsat. Složka %2 neexistuje."_s.arg(
            dir.filePath(u"missing/r.pdf"_s), dir.filePath(u"missing"_s)));
    // The picture is taken only when a folder for it is set; no check depends on it.
    if (!shotFolder().isEmpty()) {
        preview->show();
        saveShot(*preview, u"preview"_s);
    }
    // Closing frees it.
    preview->close();
    // The deletion is posted as an event, and no event loop is running here to deliver it, so it
    // is sent by hand before the pointer is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
}

// The save dialog as the user answers it: the name typed and the filter chosen. A typed extension
// of an offered format chooses the format; the filter's extension is added only when none was.
TEST_F(ReportEngine, PreviewSaveDialogWritesTheTypedExtensionsFormat)
{
    CannedReport canned;
    canned.add(u"a"_s, 1);
    ReportPreview preview(layout(canned.report));
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        QByteArray starts; // the format's signature
    };
    // A typed extension wins over the filter in either letter case, and the name stays as typed:
    // "summary.PDF" with the RTF filter gives a PDF called summary.PDF. In "souhrn 2026.v2" the
    // part after the dot is no offered format, so ".pdf" is added after it and does not replace
    // it.
    const Case cases[] = {
        { "summary.pdf", "Excel (*.xlsx)", "summary.pdf", "%PDF-" },
        { "summary.PDF", "RTF (*.rtf)", "summary.PDF", "%PDF-" },
        { "summary.rtf", "Excel (*.xlsx)", "summary.rtf", "{\\rtf1" },
        { "summary.xlsx", "PDF (*.pdf)", "summary.xlsx", "PK" },
        { "summary", "Excel (*.xlsx)", "summary.xlsx", "PK" },
        { "summary", "PDF (*.pdf)", "summary.pdf", "%PDF-" },
        { "summary", "RTF (*.rtf)", "summary.rtf", "{\\rtf1" },
        { "souhrn 2026.v2", "PDF (*.pdf)", "souhrn 2026.v2.pdf", "%PDF-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" / ") + c.filter);
        // A new folder for each case, so that the listing below contains just the file this save
        // wrote, and a second or wrongly named file is noticed.
        QTemporaryDir dir;
        // Arranged before save(), because the answer must be given while the dialog is open. The
        // flag is checked afterwards to show that the dialog did appear.
        const auto answered
            = answerFileDialog(dir.filePath(QString::fromUtf8(c.typed)), QString::fromUtf8(c.filter));
        platform::MessageBoxes::reset();
        preview.save();
        ASSERT_TRUE(*answered);
        EXPECT_TRUE(platform::MessageBoxes::shown().isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(u", "_s).toStdString(), c.written);
        QFile file(dir.filePath(QString::fromUtf8(c.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(c.starts));
    }
}

} // namespace

namespace {

// A report whose first section fills page 1 but for `free` millimetres, then a section of a
// heading and two lines of 5 mm each.
Report keptAfterFiller(double free, bool keepTogether)
{
    Report r;
    r.title = u"Zkušební sestava"_s;
    r.titleBand.fields.push_back({ .text = u"Titulek"_s });
    r.pageFooter.fields.push_back({ .text = u"Zápatí"_s });
    const double body = r.page.height - 2 * r.page.margin - r.pageFooter.height;
    Section fill;
    Band filler;
    // The title takes part of page 1 as well, so the filler gets what is left below it, less the
    // space to keep free.
    filler.height = body - r.titleBand.height - free;
    filler.fields.push_back({ .text = u"výplň"_s });
    fill.details.push_back(filler);
    r.sections.push_back(fill);
    Section kept;
    kept.keepTogether = keepTogether;
    // The first text goes to the headings, as they are still empty then, and the other two to the
    // details. The order of the texts therefore decides which one is the heading.
    for (const char* text : { "Nadpis", "Řádek A", "Řádek B" }) {
        Band b;
        b.fields.push_back({ .text = QString::fromUtf8(text) });
        (kept.headings.empty() ? kept.headings : kept.details).push_back(b);
    }
    r.sections.push_back(kept);
    return r;
}

} // namespace

// With 12 mm free the heading and line A take 10 and line B no longer fits. Without keeping, only
// B moves to page 2; with keeping, all three move. With 16 mm free the whole section fits, and
// keeping it makes no difference.
TEST_F(ReportEngine, AKeptSectionMovesWholeToTheNextPageWhereItDoesNotFit)
{
    struct Case {
        double free;
        bool keep;
        int heading, lineA, lineB;
    };
    // The section takes 15 mm.
    for (const Case& c : { Case { 12, false, 1, 1, 2 }, Case { 12, true, 2, 2, 2 }, Case { 7, true, 2, 2, 2 },
             Case { 16, true, 1, 1, 1 }, Case { 16, false, 1, 1, 1 } }) {
        SCOPED_TRACE(testing::Message() << c.free << " mm free, kept " << c.keep);
        const Layout l = layout(keptAfterFiller(c.free, c.keep));
        EXPECT_EQ(pageOf(l, u"výplň"_s), 1);
        EXPECT_EQ(pageOf(l, u"Nadpis"_s), c.heading);
        EXPECT_EQ(pageOf(l, u"Řádek A"_s), c.lineA);
        EXPECT_EQ(pageOf(l, u"Řádek B"_s), c.lineB);
    }
}

// Longer than a page, a kept section breaks between its rows only: each row's two bands on one
// page, and the footer with the last row.
TEST_F(ReportEngine, AKeptSectionLongerThanAPageBreaksBetweenRowsOnly)
{
    CannedReport canned;
    // A reference, so the changes below reach the report itself. Adding a section to the report
    // while it is in use could leave it dangling.
    Section& s = canned.report.sections.front();
    s.keepTogether = true;
    Band second;
    // The function supplies the printed text, "pod r5" for the row named r5, so each row has a
    // second band that can be found by name. It reads the rows when the layout is made, which is
    // why records added afterwards are seen, and `canned` must still exist then.
    second.fields.push_back({ .width = 60, .column = u"NAME"_s, .value = [&canned](int row) {
                                 return QVariant(u"pod "_s + canned.rows.value(row, u"NAME"_s).toString());
                             } });
    s.details.push_back(second);
    for (int i = 0; i < 80; ++i)
        canned.add(u"r%1"_s.arg(i), i);
    const Layout l = layout(canned.report);
    ASSERT_GE(l.pages.size(), 3u);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(pageOf(l, u"r%1"_s.arg(i)), pageOf(l, u"pod r%1"_s.arg(i))) << i;
    EXPECT_EQ(pageOf(l, u"Celkem:"_s), pageOf(l, u"r79"_s));
    EXPECT_EQ(pageOf(l, u"Seznam položek"_s), 1);
}
