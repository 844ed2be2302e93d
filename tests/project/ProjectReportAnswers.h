/*
 * Builds report answers in memory, so that tests can feed a report without a server. answerTable()
 * lays out the columns and addProject() then fills one row for each call. Both must get the same
 * `prefix` and `whole`, since the names of the sum columns are put together from them in each.
 */
#pragma once

#include "platform/ColumnBuilder.h"
#include "platform/DataSet.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// Canned answers of the project list's financing and operating-cost reports.
inline const QString kGroupNames[]
    = { u"ROKY_PRED"_s, u"ROK0"_s, u"ROK1"_s, u"ROK2"_s, u"ROK3"_s, u"ROKY_PO"_s };

// An answer with the report's columns; `prefix` and `whole` name the 21 sums.
inline platform::DataSet answerTable(const QString& prefix, const QString& whole)
{
    std::vector<platform::Column> columns = { platform::column(u"ID"_s, platform::ColumnType::Float),
        platform::column(u"PROJECT_ID"_s, platform::ColumnType::Text),
        platform::column(u"NAME"_s, platform::ColumnType::Text),
        platform::column(u"EXTERNAL_SOURCE_NAME"_s, platform::ColumnType::Text),
        platform::column(u"NAZEV_ZDROJE_EXT"_s, platform::ColumnType::Text),
        platform::column(u"BUSSINESS_NAME_DEPT_CARRIER"_s, platform::ColumnType::Text),
        platform::column(u"STATE_NAME"_s, platform::ColumnType::Text),
        platform::column(u"EXTERNAL_SOURCE_COUNT"_s, platform::ColumnType::Float),
        platform::column(u"INTERNAL_SOURCE_COUNT"_s, platform::ColumnType::Float) };
    QStringList groups { whole };
    for (const QString& g : kGroupNames)
        groups << g;
    // Seven groups, the whole first, with three columns each (total, _EXT, _INT) make the 21 sums.
    for (const QString& g : groups)
        for (const QString& part : { QString(), u"_EXT"_s, u"_INT"_s })
            columns.push_back(platform::column(prefix + g + part, platform::ColumnType::Float));
    return platform::DataSet(columns);
}

// A project row whose sums are base + the column's place, so every cell is told apart.
inline void addProject(platform::DataSet& t, qint64 id, const QString& projectId, const QString& name,
    double base, const QString& prefix, const QString& whole)
{
    // The new row takes its values between append() and post().
    t.append();
    t.setValue(u"ID"_s, double(id));
    t.setValue(u"PROJECT_ID"_s, projectId);
    t.setValue(u"NAME"_s, name);
    t.setValue(u"EXTERNAL_SOURCE_NAME"_s, u"IROP"_s);
    t.setValue(u"NAZEV_ZDROJE_EXT"_s, u"OPŽP"_s);
    t.setValue(u"BUSSINESS_NAME_DEPT_CARRIER"_s, u"Odbor investic"_s);
    t.setValue(u"STATE_NAME"_s, u"Realizace"_s);
    t.setValue(u"EXTERNAL_SOURCE_COUNT"_s, 2.0);
    t.setValue(u"INTERNAL_SOURCE_COUNT"_s, 1.0);
    // Counts the sums from 0 in the order answerTable() creates them. With a base of 100 the whole
    // gets 100, its _EXT 101, ROKY_PRED 103 and ROKY_PO_INT, the last, 120. Bases of different
    // rows should lie at least 21 apart to keep all cells distinct.
    int k = 0;
    for (const QString& g :
        QStringList { whole } + QStringList(std::begin(kGroupNames), std::end(kGroupNames)))
        for (const QString& part : { QString(), u"_EXT"_s, u"_INT"_s })
            t.setValue(prefix + g + part, base + k++);
    t.post();
}
