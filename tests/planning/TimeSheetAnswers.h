/*
 * Turns short lists of plain structs into the result tables that a FakeServerChannel hands back. A
 * test fills a Schedule and calls answerOn, which runs each list through its builder and scripts
 * the table under the name of a server method. A builder declares the columns first and then
 * pushes rows whose cells stand in that same order, so the two must change together. With
 * Schedule::columns set, the step, source and relation tables also pass through columnForm, while
 * the version, head and team tables stay as built.
 */
#pragma once

// The server's answers for a version's schedule: steps, assignments, dependencies, the team and
// the version's key dates, as the schedule's reads return them.
#include "platform/DateTime.h"
#include "platform/FastTableReader.h"
#include "platform/ResultTable.h"
#include "support/FakeServerChannel.h"

#include <QDate>
#include <QString>
#include <vector>

namespace timesheet_test {

using namespace Qt::StringLiterals;
using platform::FieldType;

struct StepRow {
    qint64 id;
    int level;
    QDate start; // null: an empty date
    QDate stop;
    const char* name = "krok";
};
struct SourceRow {
    qint64 id;
    qint64 member;
    qint64 step;
    double snip;
};
struct RelationRow {
    qint64 id;
    qint64 step;
    qint64 prev;
};
struct MemberRow {
    qint64 id;
    const char* name;
};

// A null date becomes an empty cell, so a step can be given without a start or a stop.
inline QVariant day(const QDate& d)
{
    return d.isNull() ? QVariant() : QVariant::fromValue(platform::DateTime::fromDate(d));
}

inline platform::ResultColumn rc(const char* name, FieldType type, int size = 0)
{
    return { QString::fromLatin1(name), type, platform::FieldSubType::None, size };
}

inline platform::ResultTable steps(const std::vector<StepRow>& rows, qint64 version)
{
    platform::ResultTable t;
    t.columns
        = { rc("ID", FieldType::Int64), rc("ID_VER", FieldType::Int64), rc("STEP_NUMBER", FieldType::Int32),
              rc("NAME", FieldType::WideString, 200), rc("START_DATE", FieldType::DateTime),
              rc("STOP_DATE", FieldType::DateTime), rc("STEP_DURATION", FieldType::Int32),
              rc("STEP_LEVEL", FieldType::Int32), rc("STATE", FieldType::WideString, 1),
              rc("STEP_TYPE", FieldType::WideString, 4), rc("NOTIF", FieldType::WideString, 1),
              rc("ID_PHASE", FieldType::Int64), rc("SERVER_ONLY", FieldType::WideString, 10) };
    std::vector<platform::ResultRows::Row> out;
    out.reserve(rows.size());
    int n = 0;
    for (const StepRow& s : rows) {
        // Counted up before use, so numbering starts at 1 and the first row alone is MAIN,
        // whatever its level: three rows give 1 MAIN, 2 STEP, 3 STEP.
        ++n;
        // The duration is 0 for every step, even when both dates are set.
        out.push_back({ qlonglong(s.id), qlonglong(version), qlonglong(n), QString::fromUtf8(s.name),
            day(s.start), day(s.stop), qlonglong(0), qlonglong(s.level), u"A"_s,
            n == 1 ? u"MAIN"_s : u"STEP"_s, u"N"_s, qlonglong(0), u"x"_s });
    }
    t.rows = std::move(out);
    return t;
}

// The cells go member before step, ID_MEM and then ID_TSH; both are qint64, so a swap would still
// compile.
inline platform::ResultTable sources(const std::vector<SourceRow>& rows)
{
    platform::ResultTable t;
    t.columns = { rc("ID", FieldType::Int64), rc("ID_MEM", FieldType::Int64), rc("ID_TSH", FieldType::Int64),
        rc("SNIP", FieldType::Double) };
    std::vector<platform::ResultRows::Row> out;
    out.reserve(rows.size());
    for (const SourceRow& s : rows)
        out.push_back({ qlonglong(s.id), qlonglong(s.member), qlonglong(s.step), s.snip });
    t.rows = std::move(out);
    return t;
}

// A row {7, 3, 2} reads: relation 7, in which step 3 has step 2 as its ID_PREV_TSH.
inline platform::ResultTable relations(const std::vector<RelationRow>& rows)
{
    platform::ResultTable t;
    t.columns
        = { rc("ID", FieldType::Int64), rc("ID_TSH", FieldType::Int64), rc("ID_PREV_TSH", FieldType::Int64) };
    std::vector<platform::ResultRows::Row> out;
    out.reserve(rows.size());
    for (const RelationRow& r : rows)
        out.push_back({ qlonglong(r.id), qlonglong(r.step), qlonglong(r.prev) });
    t.rows = std::move(out);
    return t;
}

inline platform::ResultTable team(const std::vector<MemberRow>& rows)
{
    platform::ResultTable t;
    t.columns = { rc("ID", FieldType::Int64), rc("FULL_NAME", FieldType::WideString, 120),
        rc("STATE", FieldType::WideString, 1) };
    for (const MemberRow& m : rows)
        t.rows.push_back({ qlonglong(m.id), QString::fromUtf8(m.name), u"A"_s });
    return t;
}

// The one row has the ID 1 whatever version answerOn is given, and its BILL_DATE is empty.
inline platform::ResultTable version(const QDate& prep, const QDate& run, const QDate& stop)
{
    platform::ResultTable t;
    t.columns = { rc("ID", FieldType::Int64), rc("START_DATE_PREP", FieldType::DateTime),
        rc("START_DATE_RUN", FieldType::DateTime), rc("STOP_DATE", FieldType::DateTime),
        rc("BILL_DATE", FieldType::DateTime) };
    t.rows.push_back({ qlonglong(1), day(prep), day(run), day(stop), QVariant() });
    return t;
}

inline platform::ResultTable head(const QString& guid)
{
    platform::ResultTable t;
    t.columns = { rc("ID", FieldType::Int64), rc("VER_GUID", FieldType::WideString, 64) };
    t.rows.push_back({ qlonglong(1), guid });
    return t;
}

// The same table as the quick reader leaves it, column by column, as answers come off the wire.
inline platform::ResultTable columnForm(const platform::ResultTable& t)
{
    // The table is written out as JSON text and parsed again, because the column form comes from
    // the reader, not from a table built here.
    nlohmann::json answer;
    answer["result"] = nlohmann::json::array({ t.toWire() });
    auto read = wire::readTableAnswer(answer.dump());
    // Fails also when the table was read but left in rows; otherwise a test meant for the column
    // form would quietly run on the row form.
    if (!read || !read->rows.columnCells())
        throw std::runtime_error("the quick reader did not take the table");
    return std::move(*read);
}

// Scripts every read of a load on the channel.
struct Schedule {
    std::vector<StepRow> steps;
    std::vector<SourceRow> sources;
    std::vector<RelationRow> relations;
    std::vector<MemberRow> members;
    QDate prep { 2026, 1, 1 };
    QDate run { 2026, 3, 1 };
    QDate stop { 2027, 12, 31 };
    QString guid;
    bool columns = false; // the answers in the quick reader's form
    // Sent as text: the default reaches the client as the string 30000.
    qint64 saveBound = 30000;

    // ver goes only into the ID_VER of the steps.
    void answerOn(FakeServerChannel& channel, qint64 ver) const
    {
        const auto form = [&](platform::ResultTable t) { return columns ? columnForm(t) : t; };
        channel.answer(u"TdsnProject.getRecordVer"_s, version(prep, run, stop));
        // The bound of a save the server takes, asked before a save begins.
        channel.answer(u"TdsnSystem.getSysParam"_s, QString::number(saveBound));
        channel.answer(u"TdsnProjectTimeSheet.getRecord"_s, head(guid));
        // Inside the struct the name steps means the field, so the builder needs its namespace;
        // the same holds for sources and relations.
        channel.answer(u"TdsnProjectTimeSheet.getStepResult"_s, form(timesheet_test::steps(steps, ver)));
        channel.answer(
            u"TdsnProjectTimeSheet.getSourceRelationResult"_s, form(timesheet_test::sources(sources)));
        channel.answer(
            u"TdsnProjectTimeSheet.getStepRelationResult"_s, form(timesheet_test::relations(relations)));
        channel.answer(u"TdsnProjectTeam.setFiltr"_s, platform::NoValue {});
        channel.answer(u"TdsnProjectTeam.getResult"_s, team(members));
        // The calls of a save, from its start to its commit, each answer without a value, so
        // addStep returns no new ID.
        for (const char* m :
            { "startTransaction", "addStep", "addSourceRelation", "addStepRelation", "commitTransaction" })
            channel.answer(u"TdsnProjectTimeSheet."_s + QLatin1String(m), platform::NoValue {});
    }
};

} // namespace timesheet_test
