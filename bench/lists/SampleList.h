/*
 * Builds a made-up project list of a given length for the list benchmarks. The cells are drawn row
 * by row from a generator with a fixed seed, so repeated calls give equal tables, and a shorter
 * table matches the first rows of a longer one.
 */
#pragma once

#include "platform/DataSet.h"
#include "platform/ResultTable.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// A project list as the server sends it: ten columns of the usual kinds.
inline platform::ResultTable sampleList(int rows)
{
    using platform::FieldType;
    platform::ResultTable t;
    t.columns = { { .name = u"ID"_s, .type = FieldType::Int64 },
        { .name = u"PROJECT_ID"_s, .type = FieldType::WideString, .size = 20 },
        { .name = u"NAME"_s, .type = FieldType::WideString, .size = 200 },
        { .name = u"STATE"_s, .type = FieldType::WideString, .size = 1 },
        { .name = u"BUDGET"_s, .type = FieldType::BCD, .scale = 2 },
        { .name = u"SPENT"_s, .type = FieldType::BCD, .scale = 2 },
        { .name = u"START_DATE"_s, .type = FieldType::DateTime },
        { .name = u"END_DATE"_s, .type = FieldType::DateTime },
        { .name = u"STEPS"_s, .type = FieldType::Int32 },
        { .name = u"ORG_NAME"_s, .type = FieldType::WideString, .size = 200 } };
    const QStringList words { u"Rekonstrukce"_s, u"chodníku"_s, u"Čistírna"_s, u"školy"_s, u"mostu"_s,
        u"Zateplení"_s, u"náměstí"_s, u"cyklostezky"_s, u"hřiště"_s, u"Oprava"_s };
    t.rows.reserve(size_t(rows));
    quint32 seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, so the state may overflow freely.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < rows; ++i) {
        const QString name
            = words[next() % 10] + u' ' + words[next() % 10] + u' ' + QString::number(next() % 1000);
        // Cells must keep the order of t.columns. A draw of 12345678 becomes a BUDGET of
        // 123456.78; start days end at 45999 and end days begin at 46000, so no project ends
        // before it starts.
        t.rows.push_back({ qlonglong(i + 1), u"P-%1"_s.arg(i + 1), name, next() % 5 ? u"A"_s : u"N"_s,
            double(next() % 100000000) / 100.0, double(next() % 1000000) / 100.0,
            QVariant::fromValue(platform::DateTime::fromDays(44000 + next() % 2000)),
            QVariant::fromValue(platform::DateTime::fromDays(46000 + next() % 2000)), qlonglong(next() % 50),
            u"Odbor "_s + words[next() % 10] });
    }
    return t;
}
