#pragma once

#include "project/u_ProjectReportGrid.h"

#include <QStringList>

// The financing report of the project list: one row per project version with its planned
// costs by year group, split into external and internal financing, optionally also per chosen
// budget section, and a summary row of sums.
class TProjectBudgReport : public TProjectReportGrid {
public:
    // The chosen node of the financing filter's source tree.
    struct Source {
        qint64 ID_SRC = -1; // < 0: none chosen
        int SRC_LEVEL = 0; // 0 source type, 1 donor, 2 financial source
        QString SRC_NAME;
    };
    // The answer of one section's load (1-based in the section list).
    using SectionAnswer = std::function<const platform::DataSet&(int section)>;

    TProjectBudgReport(platform::Sheet& sheet, Texts texts);

    void BuildBudgReport(int year, const QStringList& sections, const Source& source,
        const platform::DataSet& answer, const SectionAnswer& sectionAnswer);

    // Fills the source-name columns: `sourcesOf` answers a project's sources (SOURCE_NAME,
    // EXTERNAL_SRC).
    void fillSourceNames(const std::function<const platform::DataSet&(qint64 projectId)>& sourcesOf);

    int sourceInfo() const { return m_sourceInfo; } // iBudgSourceInfo
    const platform::DataSet& projectRows() const { return m_mdProjectRow; } // ID, PROJECT_ID, PROJECT_ROW

private:
    QString mess(const QString& key) const;
    QString groupTitle(int group) const;

    const Texts m_texts;
    int m_year = 0;
    int m_sourceInfo = -1;
    platform::DataSet m_mdProjectRow;
};
