// Who may change de minimis items on a project card, and when the item's card may be saved.
#include "platform/DateTime.h"
#include "projectinfo/u_frmProjectDemini.h"

#include <QDate>
#include <gtest/gtest.h>
#include <map>

using namespace registers;
using namespace Qt::StringLiterals;

namespace {

// By default the card is an editable de minimis project whose user has no edit right; the cases
// below fill the members by position.
struct DeminiCard {
    bool editable = true;
    bool deMinimis = true;
    bool canEditProject = false;
    bool canEditDeMinimis = false;
};

// A null state stands for a list with no current row; otherwise it is the row's state, such as "A"
// or "N".
RightsContext deminiContext(const DeminiCard& card, const char* state)
{
    RightsContext c;
    c.loaded = true;
    c.hasRow = state != nullptr;
    c.state = state ? QString::fromLatin1(state) : QString();
    ProjectRights r;
    r.flags[size_t(ProjectFlag::Editable)] = card.editable;
    r.flags[size_t(ProjectFlag::DeMinimsEnable)] = card.deMinimis;
    r.flags[size_t(ProjectFlag::CanEditProject)] = card.canEditProject;
    r.flags[size_t(ProjectFlag::CanEditProjectDeMinimis)] = card.canEditDeMinimis;
    c.card = r;
    return c;
}

TEST(DeminiTabRights, ActionsFollowTheCardAndTheRow)
{
    struct Case {
        const char* who;
        DeminiCard card;
        const char* state;
        bool add, edit, renew;
    };
    // The first two cases each grant just one of the two edit rights, so either has to be enough.
    // The fourth and fifth grant both, so the refusal can come only from the project's kind or the
    // closed version.
    const std::vector<Case> cases = {
        { "editor, active row", { true, true, true, false }, "A", true, true, false },
        { "de minimis editor, archived row", { true, true, false, true }, "N", true, false, true },
        { "editor, empty list", { true, true, true, false }, nullptr, true, false, false },
        { "not a de minimis project", { true, false, true, true }, "A", false, false, false },
        { "version closed to changes", { false, true, true, true }, "N", false, false, false },
        { "no edit right", { true, true, false, false }, "A", false, false, false },
    };
    const Declaration& d = projectDemini();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const RightsContext ctx = deminiContext(c.card, c.state);
        EXPECT_EQ(d.rights(New, ctx), c.add);
        EXPECT_EQ(d.rights(Edit, ctx), c.edit);
        // Deleting is expected exactly where editing is, on an active row, while renewing needs an
        // archived one.
        EXPECT_EQ(d.rights(Delete, ctx), c.edit);
        EXPECT_EQ(d.rights(Renew, ctx), c.renew);
        // Export is expected in every case, even with an empty list or no edit right.
        EXPECT_TRUE(d.rights(Export, ctx));
    }
}

TEST(DeminiTabRights, SaveNeedsADateAndThreePositiveAmounts)
{
    const Declaration& d = projectDemini();
    // At a rate of 25, 1 EUR would make 25 CZK and not 150000, yet saving must stay enabled.
    std::map<QString, QVariant> row
        = { { u"DEM_GRANT_DATE"_s, QVariant::fromValue(platform::DateTime::fromDate(QDate(2024, 3, 15))) },
              { u"DEM_GRANT_CZK"_s, 150000.0 }, { u"DEM_GRANT_EU"_s, 1.0 }, { u"DEM_GRANT_EXCH"_s, 25.0 } };
    // The row is captured by reference, so each change made to it below is seen by the next
    // saveEnabled() call. A column that is not in the map reads as a null value.
    const auto values
        = [&row](const QString& column) { return row.count(column) ? row[column] : QVariant(); };
    // An inconsistent triple is saved as typed.
    EXPECT_TRUE(d.saveEnabled(values));
    for (const QString& amount : { u"DEM_GRANT_CZK"_s, u"DEM_GRANT_EU"_s, u"DEM_GRANT_EXCH"_s }) {
        for (const QVariant& bad : { QVariant(0.0), QVariant(-1.0), QVariant() }) {
            // The good value is put back after each try, so just one amount is wrong at a time.
            const QVariant kept = row[amount];
            row[amount] = bad;
            EXPECT_FALSE(d.saveEnabled(values)) << amount.toStdString();
            row[amount] = kept;
        }
    }
    row[u"DEM_GRANT_DATE"_s] = QVariant();
    EXPECT_FALSE(d.saveEnabled(values));
    // Day zero is a DateTime value and not a null one, and it must still count as a missing date.
    row[u"DEM_GRANT_DATE"_s] = QVariant::fromValue(platform::DateTime::fromDays(0));
    EXPECT_FALSE(d.saveEnabled(values));
}

} // namespace
