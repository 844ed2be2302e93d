#pragma once

// A schedule's answers held in memory for the benchmarks of the schedule: a channel that answers
// each method from memory, a session over it, and the step, assignment and dependency tables of a
// large schedule.
#include "app/u_dmAppSession.h"
#include "platform/DataSet.h"
#include "platform/ResultTable.h"
#include "platform/ServerChannel.h"
#include "server/u_AnswerColumns.h"

#include <algorithm>
#include <map>
#include <random>

namespace scheduleBench {

using namespace Qt::StringLiterals;
using platform::ColumnCells;
using platform::FieldType;
using platform::ResultTable;

inline constexpr qint64 Version = 70;

// Answers each method from memory, as the quick reader leaves a table: column by column.
class MemoryChannel : public platform::ServerChannel {
public:
    std::map<QString, platform::MethodValue> answers;
    void open(const platform::ConnectionParams&) override { m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    platform::MethodValue call(
        const QString& method, const std::vector<platform::MethodValue>&, platform::ResultKind) override
    {
        const auto it = answers.find(method);
        return it == answers.end() ? platform::MethodValue(platform::NoValue {}) : it->second;
    }

private:
    bool m_open = false;
};

class BenchSession : public TdmAppSession {
public:
    MemoryChannel* const channel;
    BenchSession()
        : TdmAppSession(std::make_unique<MemoryChannel>())
        , channel(static_cast<MemoryChannel*>(&conConnection()))
    {
        setDisconnectPause(std::chrono::milliseconds(0));
        setTestLogin({});
    }
    QString getMess(const QString& path) const override { return path; }
    void AddToLogError(TLogSource, const QString&, const QString&, const QString&) override { }
    void AddToLogInformation(TLogSource, const QString&, const QString&, const QString&) override { }
    QVariant configItem(const QString&) const override { return {}; }
};

inline ColumnCells whole(const std::vector<qint64>& values, ColumnCells::Kind kind = ColumnCells::Kind::Whole)
{
    ColumnCells c;
    c.kind = kind;
    c.whole = values;
    c.null.assign(values.size(), 0);
    return c;
}

inline ColumnCells real(const std::vector<double>& values)
{
    ColumnCells c;
    c.kind = ColumnCells::Kind::Real;
    c.real = values;
    c.null.assign(values.size(), 0);
    return c;
}

inline ColumnCells texts(size_t rows, const QString& text)
{
    ColumnCells c;
    c.kind = ColumnCells::Kind::Text;
    for (size_t i = 0; i < rows; ++i) {
        c.textAt.push_back(quint32(c.chars.size()));
        c.textLength.push_back(qint32(text.size()));
        c.chars.insert(c.chars.end(), text.utf16(), text.utf16() + text.size());
    }
    return c;
}

inline ResultTable table(std::vector<platform::ResultColumn> columns, std::vector<ColumnCells> cells)
{
    ResultTable t;
    const size_t rows = cells.empty() ? 0 : cells.front().size();
    t.columns = std::move(columns);
    t.rows = platform::ResultRows::fromColumns(std::move(cells), rows);
    return t;
}

inline platform::ResultColumn rc(const char* name, FieldType type, int size = 0)
{
    return { QString::fromLatin1(name), type, platform::FieldSubType::None, size };
}

// A schedule of `steps` rows under row 1, levels 2 to 8 climbing by one and falling anywhere; the
// dates of every row its own, so a first roll-up changes most parents.
inline ResultTable stepTable(int steps)
{
    std::mt19937 rng(38);
    std::vector<qint64> ids, levels, starts, stops;
    const qint64 day = 86'400'000;
    const qint64 base = 46'000 * day; // a day of 2026 in the platform's count from 30.12.1899
    int level = 1;
    for (int i = 0; i < steps; ++i) {
        if (i == 1)
            level = 2;
        else if (i > 1)
            level = rng() % 2 ? std::min(level + 1, 8) : 2 + int(rng() % unsigned(level - 1));
        ids.push_back(5'000'000'000LL + i);
        levels.push_back(level);
        const qint64 start = base + qint64(rng() % 700) * day;
        starts.push_back(start);
        stops.push_back(start + qint64(rng() % 90) * day);
    }
    const size_t n = size_t(steps);
    return table(
        { rc("ID", FieldType::Int64), rc("ID_VER", FieldType::Int64), rc("NAME", FieldType::WideString, 200),
            rc("START_DATE", FieldType::DateTime), rc("STOP_DATE", FieldType::DateTime),
            rc("STEP_LEVEL", FieldType::Int32), rc("STATE", FieldType::WideString, 1) },
        { whole(ids), whole(std::vector<qint64>(n, Version)), texts(n, u"Krok harmonogramu"_s),
            whole(starts, ColumnCells::Kind::DateTime), whole(stops, ColumnCells::Kind::DateTime),
            whole(levels), texts(n, u"A"_s) });
}

inline ResultTable sourceTable(int rows, int steps, int memberCount = 25)
{
    std::vector<qint64> ids, members, stepIds;
    std::vector<double> snips;
    for (int i = 0; i < rows; ++i) {
        ids.push_back(7'000'000'000LL + i);
        members.push_back(1 + i % memberCount);
        stepIds.push_back(5'000'000'000LL + (i * 7919) % steps);
        snips.push_back(double(10 + i % 90));
    }
    return table({ rc("ID", FieldType::Int64), rc("ID_MEM", FieldType::Int64), rc("ID_TSH", FieldType::Int64),
                     rc("SNIP", FieldType::Double) },
        { whole(ids), whole(members), whole(stepIds), real(snips) });
}

inline ResultTable relationTable(int rows, int steps)
{
    std::vector<qint64> ids, stepIds, prevIds;
    for (int i = 0; i < rows; ++i) {
        ids.push_back(9'000'000'000LL + i);
        const int step = 2 + (i * 104729) % (steps - 2);
        stepIds.push_back(5'000'000'000LL + step);
        prevIds.push_back(5'000'000'000LL + step - 1);
    }
    return table(
        { rc("ID", FieldType::Int64), rc("ID_TSH", FieldType::Int64), rc("ID_PREV_TSH", FieldType::Int64) },
        { whole(ids), whole(stepIds), whole(prevIds) });
}

// The team has `members` people; the assignments spread over all of them, or over the first 25.
inline void answerSchedule(MemoryChannel& channel, int steps, int sources, int relations, int members = 3)
{
    // The version's row holds every column the schedule declares that it reads (all of them dates):
    // the starts on the first day, the end and the billing on the last.
    std::vector<platform::ResultColumn> columns;
    std::vector<ColumnCells> cells;
    for (const QString& name : answers::versionKeyDates.columns) {
        const qint64 day = name.startsWith(u"START_"_s) ? 46'000 : 47'000;
        columns.push_back(rc(name.toLatin1().constData(), FieldType::DateTime));
        cells.push_back(whole({ day * 86'400'000 }, ColumnCells::Kind::DateTime));
    }
    channel.answers[u"TdsnProject.getRecordVer"_s] = table(std::move(columns), std::move(cells));
    channel.answers[u"TdsnProjectTimeSheet.getRecord"_s]
        = table({ rc("VER_GUID", FieldType::WideString, 64) }, { texts(1, QString()) });
    channel.answers[u"TdsnProjectTimeSheet.getStepResult"_s] = stepTable(steps);
    channel.answers[u"TdsnProjectTimeSheet.getSourceRelationResult"_s]
        = sourceTable(sources, steps, std::max(members, 25));
    channel.answers[u"TdsnProjectTimeSheet.getStepRelationResult"_s] = relationTable(relations, steps);
    std::vector<qint64> ids;
    for (int i = 1; i <= members; ++i)
        ids.push_back(i);
    channel.answers[u"TdsnProjectTeam.getResult"_s]
        = table({ rc("ID", FieldType::Int64), rc("FULL_NAME", FieldType::WideString, 120) },
            { whole(ids), texts(size_t(members), u"Ing. Jana Svobodová"_s) });
}

} // namespace scheduleBench
