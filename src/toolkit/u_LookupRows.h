#pragma once

#include <QString>
#include <QVariant>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {
class DataSet;
}

namespace registers {

// One lookup control's own copy of a code-list cache table (key ID, text NAME, STATE): it offers
// the active rows, and the stored value of an edited record even when that row is archived or
// no longer in the cache, so that value is shown and saved as it was. The cache table itself is
// only read.
class TLookupRows {
public:
    struct Item {
        qint64 id = 0;
        QString name;
    };

    // `matchColumn`: a column of the cache whose value `items` may ask for.
    explicit TLookupRows(const platform::DataSet* cache, const QString& textColumn = u"NAME"_s,
        const QString& matchColumn = {});

    // The active rows in the cache's order, with the kept value's row where it is not active;
    // with a match value, only the rows holding it in the match column.
    std::vector<Item> items(qint64 kept, const QVariant& match = {}) const;
    // The id of the active row marked DEFAULT_VALUE "A"; -1 without one.
    qint64 defaultId() const;

private:
    struct Row {
        qint64 id;
        QString name;
        bool active;
        bool isDefault;
        QString match;
    };
    std::vector<Row> m_rows;
};

} // namespace registers
