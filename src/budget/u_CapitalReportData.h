#pragma once

#include "platform/DataSet.h"

#include <QString>
#include <vector>

// One row of the capital budget report answer, as the layouts read it: texts cut to their
// column sizes, amounts already turned into report amounts.
struct TCapitalReportRow {
    double budgetYear = 0; // ROK_ROZPOCTU; 0 closes every open line and group
    qint64 projectId = 0;
    QString paragraf, orj, org, projectName, place, investor, startYear, endYear;
    qint64 itemYear = 0;
    qint64 category = 0;
    qint64 requested = 0; // POZADAVEK
    qint64 transferred = 0; // PREVOD
};

// The three report tables differ only in some text sizes.
enum class TCapitalReportTable { Orj, Par, Bezny };

// An amount of the report: hundredths rounded to whole crowns, divided by the divisor and
// rounded again, each time to the nearest, a half to the even neighbour. 64-bit, so sums of
// billions stay exact.
qint64 reportAmount(qint64 cents, qint64 divisor);

// The 19 columns of a report table.
std::vector<platform::Column> capitalReportColumns(TCapitalReportTable table);

// Appends the end row (budget year 0, everything else empty) that flushes the last line.
void appendCapitalReportEndRow(platform::DataSet& table);

std::vector<TCapitalReportRow> readCapitalReportRows(const platform::DataSet& table, qint64 divisor);
