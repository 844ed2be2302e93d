#pragma once

#include "budget/u_CapitalReportBuilder.h"
#include "platform/DataSet.h"

#include <QString>
#include <vector>

// Canned rows of a capital budget report answer, in the server's column names.
struct CannedRow {
    QString paragraf;
    QString orj;
    qint64 id = 0;
    QString name;
    int itemYear = 0;
    int category = 0;
    double requested = 0;
    double transferred = 0;
    double budgetYear = 2015;
    QString org = u"OI"_s;
    QString place = u"Stř"_s;
    QString investor = u"MML"_s;
};

inline void appendCanned(platform::DataSet& table, const std::vector<CannedRow>& rows)
{
    for (const CannedRow& r : rows) {
        table.appendRecord({ { u"ROK_ROZPOCTU"_s, r.budgetYear }, { u"VERZE_ROZPOCTU"_s, 1.0 },
            { u"ID_PROJEKTU"_s, double(r.id) }, { u"JMENO_PROJEKTU"_s, r.name },
            { u"INVESTOR_ZKRATKA"_s, r.investor }, { u"LOKALITA_ZKRATKA"_s, r.place }, { u"ORG"_s, r.org },
            { u"ROK_ZAHAJENI"_s, u"2013"_s }, { u"ROK_UKONCENI"_s, u"2019"_s }, { u"PARAGRAF"_s, r.paragraf },
            { u"ORJ"_s, r.orj }, { u"ROK_POLOZKY"_s, double(r.itemYear) },
            { u"ID_KATEGORIE_ZDROJE"_s, double(r.category) }, { u"POZADAVEK"_s, r.requested },
            { u"PREVOD"_s, r.transferred } });
    }
}

// The report table of a layout filled with the rows and the end row, as the window fills it.
inline std::vector<TCapitalReportRow> cannedAnswer(
    TCapitalReportKind kind, const std::vector<CannedRow>& rows, qint64 divisor = 1)
{
    platform::DataSet table(capitalReportColumns(TCapitalReportBuilder::tableOf(kind)));
    appendCanned(table, rows);
    appendCapitalReportEndRow(table);
    return readCapitalReportRows(table, divisor);
}
