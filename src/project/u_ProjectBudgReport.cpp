/*
 * Fills a sheet with a budget report, one row for a project, from data its caller supplies.
 * BuildBudgReport works out the positions, writes the headers, the project rows and the summary
 * row, and then fills in the section blocks. On the way it notes each project's row in
 * m_mdProjectRow, by which section answers find their rows. fillSourceNames uses the same notes to
 * complete the two source lists, so it has to follow a build.
 */
#include "project/u_ProjectBudgReport.h"

#include "platform/ColumnBuilder.h"

using namespace Qt::StringLiterals;
using platform::ColumnType;

namespace {

const QString kPrefix = u"SUMA_NAKLADY_"_s;
const QString kWhole = u"VSE"_s;

} // namespace

// m_mdProjectRow ties a project's two keys to its sheet row: PROJECT_ID matches the section
// answers, ID asks for the project's sources.
TProjectBudgReport::TProjectBudgReport(platform::Sheet& sheet, Texts texts)
    : TProjectReportGrid(sheet)
    , m_texts(std::move(texts))
    , m_mdProjectRow(
          { platform::column(u"ID"_s, ColumnType::Float), platform::column(u"PROJECT_ID"_s, ColumnType::Text),
              platform::column(u"PROJECT_ROW"_s, ColumnType::Integer) })
{
}

QString TProjectBudgReport::mess(const QString& key) const
{
    // A header without a key (a source level the report does not know) stays empty.
    return m_texts && !key.isEmpty() ? m_texts(key) : QString();
}

// Single years count from group 2: for a report of 2024, group 2 is titled 2024 and group 3 is
// titled 2025. Reads m_year, so the year must be set before any header is written.
QString TProjectBudgReport::groupTitle(int group) const
{
    const auto withYear = [this](const QString& key, int offset) {
        return mess(key) + u' ' + QString::number(m_year + offset);
    };
    switch (group) {
    case 0:
        return mess(u"frmProject\\Project_Budg_Rep_Project_Cost"_s);
    case 1:
        return withYear(u"frmProject\\Project_Budg_Rep_Project_Cost_UpTo_Year"_s, 0);
    case kGroups - 1:
        return withYear(u"frmProject\\Project_Budg_Rep_Project_Cost_After_Year"_s, 3);
    default:
        return withYear(u"frmProject\\Project_Budg_Rep_Project_Cost_On_Year"_s, group - 2);
    }
}

void TProjectBudgReport::BuildBudgReport(int year, const QStringList& sections, const Source& source,
    const platform::DataSet& answer, const SectionAnswer& sectionAnswer)
{
    m_year = year;
    // The positions stay at -1 until the build has ended, so those of a former layout are not
    // taken for the new one.
    m_sourceInfo = m_floatColStart = m_floatRowStart = -1;
    m_sheet.clear();
    const int S = int(sections.size());
    // Sections cost one more header row (h), and their absence one more column for the source (k).
    // SC is the first section column, T the first summary column and R0 the first project row.
    // Without sections SC and T are both 10 and R0 is 5; with two sections SC is 9, T is 25 and R0
    // is 6.
    const int h = S > 0 ? 1 : 0;
    const int k = 1 - h;
    const int SC = k + 9;
    const int T = SC + 8 * S;
    const int R0 = 5 + h;
    m_sheet.setColumnCount(T + 23);
    m_sheet.setRowCount(3 + (2 + h));

    // The fixed columns' headers, each over all header rows.
    const int headerRows = 2 + h;
    QString sourceText = u" "_s;
    const auto fixed = [&](int column, const QString& key, int width) {
        header(3, column, mess(key), headerRows, 1);
        m_sheet.setColumnWidth(column, width);
    };
    fixed(1, u"frmProject\\Project_Budg_Rep_ID_Project"_s, 60);
    fixed(2, u"frmProject\\Project_Budg_Rep_Project_Name"_s, 200);
    if (S == 0) {
        static const QString levels[] = { u"frmProject\\Project_Budg_Rep_Type_Source"_s,
            u"frmProject\\Project_Budg_Rep_Fin_Donator"_s, u"frmProject\\Project_Budg_Rep_Fin_Source"_s };
        // With a negative ID_SRC each row shows its project's own external source; otherwise all
        // rows repeat the one source name, or a single blank when its level is not 0 to 2.
        if (source.ID_SRC < 0) {
            fixed(3, u"frmProject\\Project_Budg_Rep_Ext_Fin_Source"_s, 200);
        } else {
            const bool known = source.SRC_LEVEL >= 0 && source.SRC_LEVEL <= 2;
            fixed(3, known ? levels[source.SRC_LEVEL] : QString(), 200);
            if (known)
                sourceText = source.SRC_NAME;
        }
    }
    fixed(k + 3, u"frmProject\\Project_Budg_Rep_Owner"_s, 200);
    fixed(k + 4, u"frmProject\\Project_Budg_Rep_Project_State"_s, 100);
    fixed(k + 5, u"frmProject\\Project_Budg_Rep_Project_Count_Ext"_s, 50);
    fixed(k + 6, u"frmProject\\Project_Budg_Rep_Project_Count_Int"_s, 50);
    // The two list columns start at width 0; fillSourceNames widens them once they have their
    // texts.
    fixed(k + 7, u"frmProject\\Project_Budg_Rep_Project_Ext_List"_s, 0);
    fixed(k + 8, u"frmProject\\Project_Budg_Rep_Project_Int_List"_s, 0);

    for (int b = 0; b < S; ++b) {
        const int first = SC + 8 * b;
        header(3, first, sections[b], 1, 8);
        for (int g = 0; g < kGroups; ++g) {
            header(4, first + g, groupTitle(g), 2, 1);
            m_sheet.setColumnWidth(first + g, 100);
        }
    }
    if (S > 0)
        header(3, T, mess(u"frmProject\\Project_Budg_Rep_Project_Summary"_s), 1, 3 * kGroups);
    for (int g = 0; g < kGroups; ++g) {
        // Three columns for a group, the sum, external and internal cost, so group 2 starts at T +
        // 6.
        const int c = T + 3 * g;
        header(3 + h, c, groupTitle(g), 1, 3);
        m_sheet.setText(4 + h, c, mess(u"frmProject\\Project_Budg_Rep_Project_Cost_Sum"_s));
        m_sheet.setBrush(4 + h, c, groupBrush(g));
        m_sheet.setText(4 + h, c + 1, mess(u"frmProject\\Project_Budg_Rep_Project_Cost_Ext"_s));
        m_sheet.setText(4 + h, c + 2, mess(u"frmProject\\Project_Budg_Rep_Project_Cost_Int"_s));
        for (int p = 0; p < 3; ++p)
            m_sheet.setColumnWidth(c + p, 60);
    }

    m_mdProjectRow.clear();
    const int n = answer.recordCount();
    m_sheet.setRowCount(n + R0 + 10);
    m_sheet.reserveRows(n + R0 + 2);
    // The answer's columns, found once.
    const auto at = [&answer](const char* name) { return answer.columnIndex(QLatin1String(name)); };
    const int cId = at("ID"), cProject = at("PROJECT_ID"), cName = at("NAME"),
              cExternal = at("EXTERNAL_SOURCE_NAME"), cCarrier = at("BUSSINESS_NAME_DEPT_CARRIER"),
              cState = at("STATE_NAME"), cExternalCount = at("EXTERNAL_SOURCE_COUNT"),
              cInternalCount = at("INTERNAL_SOURCE_COUNT");
    const SumColumns sums = sumColumns(answer, kPrefix, kWhole);
    int r = R0;
    for (int i = 0; i < n; ++i, ++r) {
        const QString projectId = answer.value(i, cProject).toString();
        m_mdProjectRow.appendRecord(
            { { u"ID"_s, answer.value(i, cId) }, { u"PROJECT_ID"_s, projectId }, { u"PROJECT_ROW"_s, r } });
        text(r, 1, projectId);
        m_sheet.setAlign(r, 1, platform::SheetStyle::Right);
        text(r, 2, answer.value(i, cName).toString());
        if (S == 0)
            text(r, 3, source.ID_SRC < 0 ? answer.value(i, cExternal).toString() : sourceText);
        text(r, k + 3, answer.value(i, cCarrier).toString());
        text(r, k + 4, answer.value(i, cState).toString());
        const auto count = [&](int column, int from) {
            m_sheet.setText(r, column, QString::number(qRound64(answer.value(i, from).toDouble())));
            m_sheet.setAlign(r, column, platform::SheetStyle::Right);
        };
        count(k + 5, cExternalCount);
        count(k + 6, cInternalCount);
        // Zeros stand in for a project that a section's answer does not mention, as the section
        // loop below writes only the rows it finds.
        for (int b = 0; b < S; ++b)
            for (int g = 0; g < kGroups; ++g)
                number(r, SC + 8 * b + g, 0);
        yearSums(r, T, answer, i, sums);
        // Cuts the rows made ahead down to r + 1 as the last index. That row takes the next
        // project or, after the last one, the summary.
        m_sheet.setRowCount(r + 2);
    }

    // r now stands just below the last project, so the sums run from R0 to r - 1. Without projects
    // there is no summary row, and no section is asked for.
    if (n > 0) {
        m_sheet.setText(
            r, 1, mess(u"frmProject\\Project_Budg_Rep_Project_Cost_Rep_Summary"_s) + QString::number(n));
        m_sheet.merge(r, 1, 1, 4);
        m_sheet.setBold(r, 1);
        for (int c = T; c < T + 3 * kGroups; ++c)
            columnSum(r, c, R0, r - 1);
        for (int b = 0; b < S; ++b)
            for (int g = 0; g < kGroups; ++g)
                columnSum(r, SC + 8 * b + g, R0, r - 1);
        // Sections are asked for by numbers from 1, while their blocks count from 0, hence b - 1
        // in the column below.
        for (int b = 1; b <= S; ++b) {
            const platform::DataSet& part = sectionAnswer(b);
            for (int i = 0; i < part.recordCount(); ++i) {
                // Found by key, so a section may list its projects in any order; one without a row
                // in this report is passed over.
                const int at = m_mdProjectRow.findRow(u"PROJECT_ID"_s, { part.value(i, u"PROJECT_ID"_s) });
                if (at < 0)
                    continue;
                const int row = m_mdProjectRow.value(at, u"PROJECT_ROW"_s).toInt();
                for (int g = 0; g < kGroups; ++g)
                    number(row, SC + 8 * (b - 1) + g, part.value(i, sumName(kPrefix, kWhole, g)).toDouble());
            }
        }
    }
    // Has to come after the last section value, since the sums over the section columns were set
    // while these still held zeros.
    m_sheet.recalculate();
    // The external list's column, with the internal one next to it: 8 without sections, 7 with
    // them.
    m_sourceInfo = k + 7;
    m_floatColStart = SC;
    m_floatRowStart = R0;
}

void TProjectBudgReport::fillSourceNames(
    const std::function<const platform::DataSet&(qint64 projectId)>& sourcesOf)
{
    for (int i = 0; i < m_mdProjectRow.recordCount(); ++i) {
        // ID is kept as a floating number and rounded back to a whole key. Each answer is read to
        // its end before the next is asked for, so sourcesOf may reuse one data set.
        const platform::DataSet& sources = sourcesOf(qRound64(m_mdProjectRow.value(i, u"ID"_s).toDouble()));
        QStringList external, internal;
        for (int s = 0; s < sources.recordCount(); ++s) {
            // Only an exact "A" makes a source external; any other value, an empty one included,
            // puts it among the internal ones.
            const QString name = sources.value(s, u"SOURCE_NAME"_s).toString();
            (sources.value(s, u"EXTERNAL_SRC"_s).toString() == u"A"_s ? external : internal) << name;
        }
        const auto joined = [](const QStringList& names) {
            const QString text = names.join(u"; "_s);
            // No sources, or a single blank name, show as a dash.
            return text.trimmed().isEmpty() ? u"-"_s : text;
        };
        const int row = m_mdProjectRow.value(i, u"PROJECT_ROW"_s).toInt();
        m_sheet.setText(row, m_sourceInfo, joined(external));
        m_sheet.setText(row, m_sourceInfo + 1, joined(internal));
    }
    m_sheet.setColumnWidth(m_sourceInfo, 200);
    m_sheet.setColumnWidth(m_sourceInfo + 1, 200);
    m_sheet.recalculate();
}
