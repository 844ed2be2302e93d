/*
 * Puts a list window together from a pager, its bar and a grid, and saves a picture of it. The
 * pager asks its two handlers for the count and for one page of rows out of a sample table of 60,
 * fills the data set with them, and the grid shows that data set.
 */
#include "lists/u_PaginationBar.h"
#include "platform/ResultTable.h"
#include "platform/widgets/DataGrid.h"
#include "support/WindowShots.h"

#include <QDir>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ColumnType;

namespace {

// A list window as the registers build it: the pager bar over the grid, the pager in between.
TEST(ListWindowTest, ShowsAPageOfASampleList)
{
    const QStringList names { u"Rekonstrukce mostu"_s, u"Cyklostezka podél řeky"_s, u"Zateplení školy"_s,
        u"Čistírna odpadních vod"_s, u"Revitalizace náměstí"_s };
    platform::ResultTable server;
    server.columns = { { .name = u"ID"_s, .type = platform::FieldType::Int64 },
        { .name = u"STATE"_s, .type = platform::FieldType::WideString },
        { .name = u"PROJECT_ID"_s, .type = platform::FieldType::WideString },
        { .name = u"NAME"_s, .type = platform::FieldType::WideString },
        { .name = u"BUDGET"_s, .type = platform::FieldType::BCD, .scale = 2 },
        { .name = u"START_DATE"_s, .type = platform::FieldType::DateTime } };
    // Row 30, for example, gets state A, number P-2024-030, budget 3750000.5 and the date
    // 2024-07-03. Every fourth row has state N, so both icons appear.
    for (int i = 1; i <= 60; ++i)
        server.rows.push_back({ qlonglong(i), i % 4 ? u"A"_s : u"N"_s,
            u"P-2024-%1"_s.arg(i, 3, 10, QChar(u'0')), names[i % names.size()], 125000.0 * i + 0.5,
            QVariant::fromValue(*platform::DateTime::fromParts(2024, 1 + i % 12, 1 + i % 28)) });

    platform::DataSet md({ { .name = u"ID"_s, .type = ColumnType::Id, .visible = false },
        { .name = u"STATE"_s, .label = u"Stav"_s, .width = 44 },
        { .name = u"PROJECT_ID"_s, .label = u"Číslo"_s, .width = 100 },
        { .name = u"NAME"_s, .label = u"Název projektu"_s, .width = 230 },
        { .name = u"BUDGET"_s, .type = ColumnType::Money, .label = u"Rozpočet"_s, .width = 120 },
        { .name = u"START_DATE"_s, .type = ColumnType::DateTime, .label = u"Zahájení"_s, .width = 90 } });
    TPagination pgntn;
    pgntn.setDataSet(&md);
    pgntn.OnGetRecordCount = [&](TPagination*, int& count) { count = server.rowCount(); };
    // Record numbers start at 1 and row indexes at 0: a call with 26 and 25 copies rows 25 to 49.
    // The upper bound cuts the last page short.
    pgntn.OnGetRecords = [&](TPagination*, int from, int count, platform::DataSet* ds) {
        platform::ResultTable page;
        page.columns = server.columns;
        for (int r = from - 1; r < std::min(from - 1 + count, server.rowCount()); ++r)
            page.rows.push_back(server.rows[size_t(r)]);
        ds->appendFrom(page);
    };

    QWidget window;
    window.setWindowTitle(u"Seznam projektů"_s);
    auto* layout = new QVBoxLayout(&window);
    auto* pgb = new TPaginationBar(&window);
    auto* dbg = new platform::DataGrid(&window);
    layout->addWidget(pgb);
    layout->addWidget(dbg);
    pgb->setPagination(&pgntn);
    dbg->setDataSet(&md);
    dbg->setImages({ dbg->style()->standardIcon(QStyle::SP_DialogApplyButton),
        dbg->style()->standardIcon(QStyle::SP_DialogCancelButton) });
    // The returned number is an index into the images set above: 0 is the apply icon, 1 the cancel
    // icon.
    dbg->setIconColumn(u"STATE"_s, [](const QVariant& v) { return v.toString() == u"A" ? 0 : 1; });
    dbg->setSortIndicator(u"NAME"_s, Qt::AscendingOrder);
    window.resize(720, 420);
    window.show();

    // With 25 records to a page, record 30 lies on page 2, which starts at record 26, so it is row
    // 4 counted from 0.
    pgb->GoToRecord(30);
    EXPECT_EQ(dbg->currentIndex().row(), 4);
    EXPECT_EQ(dbg->model()->rowCount(), 25);
    saveShot(window, u"kormid-list-window"_s);
}

} // namespace
