#include "projectinfo/u_ProjectDetailReport.h"

#include "platform/ServerMethodClient.h"
#include "server/JsonCodec.h"
#include "server/u_Filtr.h"
#include "server/u_ServerClass.h"

#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;
using reports::Band;
using reports::Section;

namespace {

// The budget as the summary prints it; a method of its own module.
KORMID_PROXY(TdsnProjectBillReport)
KORMID_METHOD(getResult, dsn::ResultTable, dsn::Int64<"IdVer">)
};

const QString kDetailStore = u"report_project_detail_store"_s;
constexpr double kWidth = 190; // the page between its margins
constexpr double kLine = 5;

// A4 portrait in 10 point type.
reports::PageSetup summaryPage()
{
    reports::PageSetup page;
    page.fontPoints = 10;
    return page;
}

void fill(platform::DataSet& table, const platform::ResultTable& answer)
{
    table.setColumnsFrom(answer);
    table.appendFrom(answer);
    table.first();
}

nlohmann::ordered_json filterOn(const QString& column, qint64 value)
{
    TFiltrList filter;
    filter.AddField(TFiltrField::Condition(column, TOperator::opEqual, QString::number(value)));
    return TFiltrList::ToJSON(&filter);
}

// A uniform list read: the filter on the report's store, then the whole list.
template <class Client>
platform::ResultTable uniformList(platform::ServerChannel& channel, const nlohmann::ordered_json& filter)
{
    Client client(channel);
    client.setFiltr(filter, kDetailStore);
    return client.getResult(kDetailStore);
}

// --- bands ---

reports::Field placed(double x, double width, bool bold, Qt::Alignment align)
{
    reports::Field f;
    f.x = x;
    f.width = width;
    f.bold = bold;
    f.align = align;
    return f;
}

reports::Field textField(
    double x, double width, const QString& value, bool bold = false, Qt::Alignment align = Qt::AlignLeft)
{
    reports::Field f = placed(x, width, bold, align);
    f.text = value;
    return f;
}

reports::Field value(double x, double width, const QString& column, bool wrap = true, bool bold = false,
    Qt::Alignment align = Qt::AlignLeft)
{
    reports::Field f = placed(x, width, bold, align);
    f.column = column;
    f.wrap = wrap;
    return f;
}

Band band(std::vector<reports::Field> fields, double height = kLine)
{
    Band b;
    b.fields = std::move(fields);
    b.height = height;
    return b;
}

// A section's heading: bold, framed across the page.
Band heading(const QString& title)
{
    reports::Field f = textField(0, kWidth, title, true);
    f.frame = true;
    f.y = 2; // a little room above, from the section before
    return band({ f }, 9);
}

// One column of a list: its left edge, its title and the column it prints, by a number mask
// when it has one.
struct ListColumn {
    double x;
    QString title;
    QString column;
    QString format = {};
};

// Whether a column's values wrap between words: texts do; dates and numbers stay on one line.
bool wrapsBetweenWords(const platform::DataSet& table, const ListColumn& c)
{
    const int col = table.columnIndex(c.column);
    return c.format.isEmpty() && (col < 0 || table.column(col).type == platform::ColumnType::Text);
}

// The least width a list column needs so that nothing in it breaks inside a word: its title,
// which never wraps, and of every value the longest word, or the whole value when it does not
// wrap (a date, a number).
double unbreakableWidth(const platform::DataSet& table, const ListColumn& c, const QFont& font)
{
    double widest = reports::textWidth(c.title, font);
    const int col = table.columnIndex(c.column);
    if (col >= 0 && c.format.isEmpty()) {
        const bool wraps = wrapsBetweenWords(table, c);
        for (int row = 0; row < table.recordCount(); ++row) {
            const QString text = table.displayText(row, col);
            const QStringList pieces
                = wraps ? text.split(QRegularExpression(u"\\s+"_s)) : QStringList { text };
            for (const QString& piece : pieces)
                widest = std::max(widest, reports::textWidth(piece, font));
        }
    }
    // A millimetre over the measure: rounding never tips the widest word onto two lines, and a
    // screen's hinted type, a little wider than the measure, stays off the next column.
    return widest + 2 * reports::kTextInset + 1;
}

// A list section: its heading, the column titles framed and centred, and one row per record with
// each value under its title.
Section listSection(
    const platform::DataSet& table, const QString& title, const std::vector<ListColumn>& columns)
{
    const QFont font = reports::reportFont(summaryPage(), false);
    std::vector<double> planned, least;
    for (size_t i = 0; i < columns.size(); ++i) {
        planned.push_back((i + 1 < columns.size() ? columns[i + 1].x : kWidth) - columns[i].x);
        least.push_back(unbreakableWidth(table, columns[i], font));
    }
    const std::vector<double> widths = reports::fitWidths(planned, least);
    Band titles;
    titles.height = 6;
    Band row;
    double x = columns.empty() ? 0 : columns.front().x;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ListColumn& c = columns[i];
        reports::Field t = textField(x, widths[i], c.title, false, Qt::AlignHCenter);
        t.frame = true;
        titles.fields.push_back(t);
        reports::Field v = value(x, widths[i], c.column, wrapsBetweenWords(table, c), false,
            c.format.isEmpty() ? Qt::AlignLeft : Qt::AlignRight);
        v.format = c.format;
        row.fields.push_back(v);
        x += widths[i];
    }
    Section s;
    s.table = &table;
    s.headings = { heading(title), titles };
    s.details = { row };
    return s;
}

// "Label:" right-aligned before its value, which wraps and grows the band.
Band labelled(const QString& label, const QString& column, double x = 0, double width = kWidth,
    double labelWidth = 55, const platform::DataSet* table = nullptr)
{
    reports::Field l = textField(x, labelWidth, label, false, Qt::AlignRight);
    reports::Field v = value(x + labelWidth + 2, width - labelWidth - 2, column);
    v.table = table;
    return band({ l, v });
}

// Two label-value pairs side by side.
Band pair(const QString& leftLabel, const QString& leftColumn, const QString& rightLabel,
    const QString& rightColumn, double labelWidth = 30)
{
    const double half = kWidth / 2;
    Band b = labelled(leftLabel, leftColumn, 0, half - 2, labelWidth);
    const Band right = labelled(rightLabel, rightColumn, half, half, labelWidth);
    b.fields.insert(b.fields.end(), right.fields.begin(), right.fields.end());
    return b;
}

Section onceSection(
    const platform::DataSet& table, std::vector<Band> details, std::vector<Band> headings = {})
{
    Section s;
    s.table = &table;
    s.once = true;
    s.headings = std::move(headings);
    s.details = std::move(details);
    return s;
}

Section detailSection(const platform::DataSet& table, std::vector<Band> headings, std::vector<Band> details)
{
    Section s;
    s.table = &table;
    s.headings = std::move(headings);
    s.details = std::move(details);
    return s;
}

// The budget's year of the first row plus an offset, for the column titles.
QString budgetYear(const platform::DataSet& budget, const QString& prefix, int offset)
{
    if (budget.isEmpty() || budget.columnIndex(u"AKT_ROK"_s) < 0)
        return prefix;
    const QVariant year = budget.value(0, u"AKT_ROK"_s);
    return year.isNull() || !year.isValid() ? prefix : prefix + QString::number(year.toLongLong() + offset);
}

} // namespace

std::optional<platform::ServerError> readProjectDetail(
    platform::ServerChannel& channel, qint64 ID, qint64 IDVer, TProjectDetailTables& t)
{
    const nlohmann::ordered_json byVersion = filterOn(u"ID_VER"_s, IDVer);
    const nlohmann::ordered_json byProject = filterOn(u"ID_PROJ"_s, ID);
    const std::vector<std::function<void()>> sources = {
        [&] { fill(t.mdProjectInit, TdsnProjectClient(channel).getRecordInit(ID, IDVer)); },
        [&] { fill(t.mdProjectTeam, uniformList<TdsnProjectTeamClient>(channel, byVersion)); },
        [&] { fill(t.mdProjectPlan, uniformList<TdsnProjectPlanClient>(channel, byVersion)); },
        [&] { fill(t.mdProjectAppr, uniformList<TdsnProjectApprClient>(channel, byVersion)); },
        [&] {
            const int dms = t.mdProjectInit.columnIndex(u"ID_DMS"_s);
            const qint64 folder
                = dms >= 0 && !t.mdProjectInit.isEmpty() ? t.mdProjectInit.value(0, dms).toLongLong() : 0;
            fill(t.mdProjectDocs, TdsnProjectDocsClient(channel).getListDocs(folder, kDetailStore));
        },
        [&] { fill(t.mdProjectFinancial, TdsnProjectBillReportClient(channel).getResult(IDVer)); },
        [&] { fill(t.mdProjectDeci, uniformList<TdsnProjectDeciClient>(channel, byVersion)); },
        // De minimis aid belongs to the project, whichever version is printed.
        [&] { fill(t.mdProjectDemini, uniformList<TdsnProjectDeminiClient>(channel, byProject)); },
        [&] { fill(t.mdProjectIndicator, uniformList<TdsnProjectIndicatorClient>(channel, byVersion)); },
    };
    for (const auto& read : sources) {
        try {
            read();
        } catch (const platform::ServerError& e) {
            // A list whose module the server does not have yet prints empty.
            if (e.code() == 5)
                continue;
            return e;
        }
    }
    return std::nullopt;
}

reports::Report projectDetailReport(const TProjectDetailTables& t, const TProjectDetailSections& on)
{
    reports::Report r;
    r.title = kProjectDetailTitle;
    r.page = summaryPage();
    // Title: the project's number and name.
    {
        reports::Field id = value(0, 40, u"PROJECT_ID"_s, false, true);
        id.table = &t.mdProjectInit;
        reports::Field name = value(42, kWidth - 42, u"NAME"_s, true, true);
        name.table = &t.mdProjectInit;
        r.titleBand = band({ id, name }, 9);
    }
    r.pageFooter = band({ textField(0, 120, kProjectDetailTitle),
                            [] {
                                reports::Field f
                                    = textField(120, kWidth - 120, u"Strana: "_s, false, Qt::AlignRight);
                                f.pageNumber = true;
                                return f;
                            }() },
        7);
    r.pageFooter.ruleAbove = true;

    std::vector<std::pair<int, Section>> sections;
    const auto add = [&](int number, Section s) {
        s.enabled = on[size_t(number - 1)];
        // A section's lines are read together: none is split by a page break where a page holds it.
        s.keepTogether = true;
        sections.emplace_back(number, std::move(s));
    };
    const platform::DataSet& head = t.mdProjectInit;

    add(1,
        onceSection(head,
            { labelled(u"Druh projektu:"_s, u"NAME_TYPE"_s), labelled(u"Popis:"_s, u"DESCRIPTION"_s),
                labelled(u"Cíle a aktivity projektu:"_s, u"GOAL"_s),
                labelled(u"Stav projektu:"_s, u"NAME_STATE"_s),
                labelled(u"Místo realizace:"_s, u"NAME_PLACE"_s),
                labelled(u"Umístění projektu:"_s, u"PLACE"_s) },
            { heading(u"1. Identifikační údaje"_s) }));
    add(2,
        onceSection(head,
            { labelled(u"Udržitelnost projektu:"_s, u"NAME_TENAB"_s),
                labelled(u"Podíl KLV na projektu:"_s, u"NAME_RATIO"_s),
                labelled(u"Popis současného stavu:"_s, u"STATE_DESCRIPTION"_s),
                labelled(u"Rozpočet:"_s, u"BUDG_DESCRIPTION"_s),
                labelled(u"Poznámka k opatření:"_s, u"ACTION_DESCRIPTION"_s) },
            { heading(u"2. Detailní informace o projektu"_s) }));
    {
        std::vector<Band> people;
        for (const auto& [label, column] :
            { std::pair { u"Předkladatel:"_s, u"FULL_NAME_OWNER"_s }, { u"Telefon:"_s, u"PHONE_OWNER"_s },
                { u"Email:"_s, u"EMAIL_OWNER"_s }, { u"Útvar:"_s, u"BUSSINESS_NAME_DEPT_OWNER"_s },
                { u"Org.:"_s, u"BUSSINESS_NAME_ORG_OWNER"_s } })
            people.push_back(labelled(label, column, 0, kWidth, 30));
        Band carrier = pair(u"Nositel:"_s, u"FULL_NAME_CARRIER"_s, u"Manager:"_s, u"FULL_NAME_MANAGER"_s);
        carrier.ruleAbove = true;
        people.push_back(carrier);
        for (const auto& [label, stem] :
            { std::pair { u"Telefon:"_s, u"PHONE_"_s }, { u"Email:"_s, u"EMAIL_"_s },
                { u"Útvar:"_s, u"BUSSINESS_NAME_DEPT_"_s }, { u"Org.:"_s, u"BUSSINESS_NAME_ORG_"_s } })
            people.push_back(pair(label, stem + u"CARRIER"_s, label, stem + u"MANAGER"_s));
        add(3, onceSection(head, people, { heading(u"3. Personální obsazení"_s) }));
        Section team = listSection(t.mdProjectTeam, {},
            { { 0, u"Role"_s, u"FUNC_POSITION"_s }, { 28, u"Jméno"_s, u"FULL_NAME"_s },
                { 65, u"Email"_s, u"EMAIL"_s }, { 122, u"Útvar"_s, u"BUSSINESS_NAME_DEPT"_s },
                { 156, u"Firma"_s, u"BUSSINESS_NAME_ORG"_s } });
        team.headings.front() = band({ textField(0, kWidth, u"Další členové projektového týmu"_s, true) }, 7);
        add(3, std::move(team));
    }
    {
        // The plan's name once, above the measures.
        reports::Field plan = value(0, kWidth, u"NAME_PLAIN"_s, true, true);
        plan.table = &t.mdProjectPlan;
        add(4,
            detailSection(t.mdProjectPlan,
                { heading(u"4. Zařazení projektu dle Strategického plánu rozvoje"_s), band({ plan }) },
                { labelled(u"Prioritní oblast:"_s, u"NAME_DOMAIN"_s),
                    labelled(u"Dlouhodobý cíl:"_s, u"NAME_GOAL"_s),
                    labelled(u"Opatření:"_s, u"NAME_ACTION"_s) }));
    }
    add(5,
        onceSection(head,
            { pair(u"Začátek přípravy projektu:"_s, u"START_DATE_PREP"_s, u"Konec realizace projektu:"_s,
                  u"STOP_DATE"_s, 55),
                pair(u"Začátek realizace projektu:"_s, u"START_DATE_RUN"_s, u"Vyúčtování projektu:"_s,
                    u"BILL_DATE"_s, 55) },
            { heading(u"5. Harmonogram projektu"_s) }));
    {
        const platform::DataSet& budget = t.mdProjectFinancial;
        // Seven amount columns of 27 mm at the right of the page, room for "Před r. 2026".
        const QStringList amounts = { u"SUMA_POZADAVEK_ROKY_PRED"_s, u"SUMA_POZADAVEK_ROK0"_s,
            u"SUMA_POZADAVEK_ROK1"_s, u"SUMA_POZADAVEK_ROK2"_s, u"SUMA_POZADAVEK_ROK3"_s,
            u"SUMA_POZADAVEK_ROKY_PO"_s, u"SUMA_POZADAVEK_VSE"_s };
        const QStringList yearTitles
            = { budgetYear(budget, u"Před r. "_s, 0), budgetYear(budget, u"Rok "_s, 0),
                  budgetYear(budget, u"Rok "_s, 1), budgetYear(budget, u"Rok "_s, 2),
                  budgetYear(budget, u"Rok "_s, 3), budgetYear(budget, u"Po roce "_s, 3), u"Celkem"_s };
        constexpr double amountWidth = 27;
        const double first = kWidth - 7 * amountWidth;
        Band columnTitles;
        columnTitles.height = 6;
        Band sums;
        for (int i = 0; i < 7; ++i) {
            reports::Field title
                = textField(first + amountWidth * i, amountWidth, yearTitles[i], false, Qt::AlignHCenter);
            title.frame = true;
            columnTitles.fields.push_back(title);
            reports::Field amount
                = value(first + amountWidth * i, amountWidth, amounts[i], false, false, Qt::AlignRight);
            amount.format = u",0 "_s;
            sums.fields.push_back(amount);
        }
        Band group = band({ value(0, kWidth, u"FAZE_NAKLADU"_s, true, true) });
        reports::Field kind;
        kind.width = 30;
        kind.column = u"TYP_ZDROJE"_s;
        kind.value = [&budget](int row) -> QVariant {
            return row >= 0 && budget.columnIndex(u"TYP_ZDROJE"_s) >= 0
                ? QVariant(budget.value(row, u"TYP_ZDROJE"_s).toString() + u" zdroj:"_s)
                : QVariant(QString());
        };
        Band source = band({ kind, value(31, 100, u"NAZEV_FIN_ZDROJE"_s, true, true),
            value(133, kWidth - 133, u"STAV_ZADOSTI"_s) });
        Section s
            = detailSection(budget, { heading(u"6. Rozpočet projektu"_s), columnTitles }, { source, sums });
        s.group = group;
        s.groupColumn = u"FAZE_NAKLADU"_s;
        reports::Field total = textField(0, first + amountWidth * 6 - 2,
            u"Celkové náklady na přípravu a realizaci projektu:"_s, true, Qt::AlignRight);
        reports::Field sum = value(
            first + amountWidth * 6, amountWidth, u"SUMA_POZADAVEK_VSE"_s, false, true, Qt::AlignRight);
        sum.sum = true;
        sum.format = u",0 "_s;
        Band footer = band({ total, sum }, 7);
        footer.ruleAbove = true;
        s.footer = footer;
        add(6, std::move(s));
    }
    add(7,
        listSection(t.mdProjectDocs, u"7. Dokumenty k projektu"_s,
            { { 0, u"Název dokumentu"_s, u"DISPLAY_NAME"_s }, { 95, u"Verze"_s, u"REVISION"_s },
                { 112, u"Vložil"_s, u"CREATED_BY_NAME"_s }, { 160, u"Datum"_s, u"CREATION_DATE"_s } }));
    add(8,
        listSection(t.mdProjectDemini, u"8. Veřejná podpora - De minimis"_s,
            { { 0, u"Datum"_s, u"DEM_GRANT_DATE"_s },
                { 45, u"Částka CZK"_s, u"DEM_GRANT_CZK"_s, u"currency"_s },
                { 95, u"Částka EUR"_s, u"DEM_GRANT_EU"_s, u"0.00"_s },
                { 145, u"Kurz"_s, u"DEM_GRANT_EXCH"_s, u"currency"_s } }));
    add(9,
        listSection(t.mdProjectDeci, u"9. Rozhodnutí RM / ZM  k projektu"_s,
            { { 0, u"RM /ZM"_s, u"AGENCY_NAME"_s }, { 40, u"Číslo usnesení"_s, u"DECI_NUM"_s },
                { 90, u"Datum Jednání"_s, u"DECI_DATE"_s }, { 130, u"Výsledek"_s, u"TYPE_NAME"_s } }));
    add(10,
        detailSection(t.mdProjectAppr, { heading(u"10. Stanoviska k projektu"_s) },
            { band({ value(0, kWidth, u"APPR_NAME"_s, true, true) }),
                labelled(u"Stanovisko:"_s, u"VERDICT_NAME"_s),
                labelled(u"Stanovisko vydal:"_s, u"PERSON_NAME"_s), labelled(u"Popis:"_s, u"APPROACH"_s) }));
    add(11,
        listSection(t.mdProjectIndicator, u"11. Monitorovací indikátory"_s,
            { { 0, u"Název"_s, u"NAME"_s }, { 100, u"Požadováno"_s, u"VALUE_REQ"_s },
                { 130, u"Splněno"_s, u"VALUE_FILL"_s }, { 160, u"Termín"_s, u"DEADLINE_TIME"_s } }));
    for (auto& [number, section] : sections)
        r.sections.push_back(std::move(section));
    return r;
}
