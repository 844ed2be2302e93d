#pragma once

#include "platform/DataSet.h"
#include "platform/ServerError.h"
#include "reports/ReportModel.h"

#include <array>
#include <optional>

namespace platform {
class ServerChannel;
}

// The sources of a project version's summary, one table each, in reading order.
struct TProjectDetailTables {
    platform::DataSet mdProjectInit;
    platform::DataSet mdProjectTeam;
    platform::DataSet mdProjectPlan;
    platform::DataSet mdProjectAppr;
    platform::DataSet mdProjectDocs;
    platform::DataSet mdProjectFinancial;
    platform::DataSet mdProjectDeci;
    platform::DataSet mdProjectDemini;
    platform::DataSet mdProjectIndicator;
};

// The eleven sections the user may print, in their order.
using TProjectDetailSections = std::array<bool, 11>;

inline const QString kProjectDetailTitle = QString::fromUtf8("Souhrné informace o projektu");

// Reads the nine sources in order over an open connection. A server error stops the reading and
// is given back; what was read stays. A source the server does not offer prints empty.
std::optional<platform::ServerError> readProjectDetail(
    platform::ServerChannel& channel, qint64 ID, qint64 IDVer, TProjectDetailTables& tables);

// The summary's bands over the tables; the tables must outlive the report.
reports::Report projectDetailReport(
    const TProjectDetailTables& tables, const TProjectDetailSections& sections);
