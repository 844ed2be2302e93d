/*
 * Fetches a single record into a separate table first and moves it to the target only once the row
 * count is known to be one, all inside guarded.
 */
#include "toolkit/u_RecordRow.h"

#include "app/u_dmAppSession.h"
#include "toolkit/u_RegisterErrors.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

bool registers::loadRecordRow(TdmAppSession& app, const TLogSource& source, platform::DataSet& target,
    qint64 id, const std::function<platform::ResultTable(platform::ServerChannel& channel)>& read,
    const QString& operation)
{
    return guarded(app, source, operation.isEmpty() ? u"LoadRecord"_s : operation, [&] {
        TConnectionBracket bracket(app);
        platform::DataSet row(target.columns());
        row.appendFrom(read(bracket.channel()));
        // With 0 or 2 rows the throw comes before target is cleared, so its old row stays.
        if (row.recordCount() != 1)
            throw std::runtime_error("the server answered " + std::to_string(row.recordCount())
                + " rows for record " + std::to_string(id));
        target.clear();
        target.appendFrom(row);
    });
}
