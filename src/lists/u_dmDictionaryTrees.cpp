// The trees, the copies that keep their own position, and the organization tree's images.
#include "app/u_dmAppSession.h"
#include "lists/u_dmDictionary.h"

using namespace Qt::StringLiterals;

namespace {

// Refills a copy from its source and puts it back on the row it showed; a failure there only
// loses the position.
void refill(platform::DataSet* copy, const platform::DataSet& source, const QString& key)
{
    const QStringList columns = key.split(u';');
    QVariantList remembered;
    if (!copy->isEmpty()) {
        for (const QString& column : columns)
            remembered << copy->value(column);
    }
    copy->disableControls();
    try {
        copy->clear();
        copy->appendFrom(source);
        if (!remembered.isEmpty())
            copy->locate(key, remembered);
    } catch (const std::exception&) {
    }
    copy->enableControls();
}

} // namespace

void TdmDictionary::firstAndSort(platform::DataSet* table, const QString& columns)
{
    try {
        table->first();
        table->sort(columns);
    } catch (const std::exception&) {
    }
}

void TdmDictionary::addTreeRoot(platform::DataSet* tree, const QString& id, const QString& nameKey)
{
    tree->appendRecord(
        { { u"ID"_s, id }, { u"NAME"_s, m_app.getMess(nameKey) }, { u"ID_PARENT"_s, u"null"_s },
            { u"TREE_LEVEL"_s, 0 }, { u"ID_FIELD"_s, 0 }, { u"STATE"_s, u"A"_s } });
}

void TdmDictionary::copyTree(platform::DataSet* copy)
{
    refill(copy, *mdFinancialDonatorTree, u"ID;TREE_LEVEL"_s);
}

void TdmDictionary::syncOrganization()
{
    for (platform::DataSet* copy :
        { mdOrganizationProjectList, mdOrganizationProjectBudg, mdOrganizationContractList })
        refill(copy, *mdOrganization, u"ID"_s);
}

int TdmDictionary::getOrgTreeImageIndex(qint64 ID) const
{
    try {
        const int row = mdOrganizationState->findRow(u"ID"_s, { ID });
        if (row < 0)
            return 0;
        const bool archived = mdOrganizationState->value(row, u"STATE"_s).toString() == u"N";
        switch (mdOrganizationState->value(row, u"ID_TYPE"_s).toLongLong()) {
        case 1: // a folder; a top one has no image of its own
            if (mdOrganizationState->value(row, u"ID_PARENT"_s).toLongLong() > 0)
                return archived ? 2 : 1;
            return 0;
        case 2: // an organization
            return archived ? 4 : 3;
        case 3: // a department
            return archived ? 6 : 5;
        default:
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}
