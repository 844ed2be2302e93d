/*
 * Exercises the state a project tab holds for its controls: the two ids given at construction, the
 * values set afterwards and the flags. A recording subclass replaces both virtual operations, so
 * the tests see when a setter re-evaluates the controls and what the editing right was at that
 * moment. It also opens a way to the base versions, which throw.
 */
#include "app/u_ProjectDetailForm.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A tab that records what its controls saw each time they were re-evaluated.
class RecordingTab : public TProjectDetailForm {
public:
    using TProjectDetailForm::TProjectDetailForm;

    void ReloadData() override { ++reloads; }
    // Reads the right inside the call, so a setter that re-evaluated before storing its value
    // would leave a wrong entry here.
    void UpdateControls() override { seenEditable.push_back(CanEditProjectTask()); }

    // The qualified name switches off virtual dispatch; a plain call would land in the override
    // above.
    void callBaseReload() { TProjectDetailForm::ReloadData(); }
    void callBaseUpdate() { TProjectDetailForm::UpdateControls(); }

    int reloads = 0;
    std::vector<bool> seenEditable;
};

TEST(ProjectDetailForm, NewTabKnowsItsIdsAndNothingElse)
{
    RecordingTab tab(nullptr, 12, 34);
    EXPECT_EQ(tab.IDProject(), 12);
    EXPECT_EQ(tab.IDVersion(), 34);
    EXPECT_EQ(tab.ProjectState(), -1);
    EXPECT_EQ(tab.ProjectType(), -1);
    EXPECT_TRUE(tab.ProjectID().isEmpty());
    EXPECT_TRUE(tab.ProjectName().isEmpty());
    for (int i = 0; i < static_cast<int>(TProjectDetailForm::Flag::Count); ++i)
        EXPECT_FALSE(tab.flag(static_cast<TProjectDetailForm::Flag>(i))) << "flag " << i;
    EXPECT_TRUE(tab.seenEditable.empty());
}

TEST(ProjectDetailForm, EverySetterReevaluatesTheControlsEvenWithoutChange)
{
    RecordingTab tab(nullptr, 1, 2);
    const std::vector<std::function<void()>> setters = {
        [&] { tab.setEditable(false); },
        [&] { tab.setCanEditProjectTask(true); },
        [&] { tab.setCanEditProjectTask(true); },
        [&] { tab.setProjectState(40); },
        [&] { tab.setProjectType(3); },
        [&] { tab.setProjectID(u"P-2026-017"_s); },
        [&] { tab.setProjectName(u"Rekonstrukce mostu"_s); },
        [&] { tab.setCanViewProjectEconomy(true); },
    };
    for (const auto& set : setters)
        set();
    // The first entry is false because the right is not yet given, the second is true, and the
    // repeated grant still adds an entry of its own.
    EXPECT_EQ(tab.seenEditable, (std::vector<bool> { false, true, true, true, true, true, true, true }));
    EXPECT_EQ(tab.ProjectState(), 40);
    EXPECT_EQ(tab.ProjectType(), 3);
    EXPECT_EQ(tab.ProjectID(), u"P-2026-017"_s);
    EXPECT_EQ(tab.ProjectName(), u"Rekonstrukce mostu"_s);
    EXPECT_TRUE(tab.CanViewProjectEconomy());
    EXPECT_FALSE(tab.CanEditProjectEconomy());
}

TEST(ProjectDetailForm, BaseOperationsAreAbstract)
{
    RecordingTab tab(nullptr, 1, 2);
    EXPECT_THROW(tab.callBaseReload(), AbstractCallError);
    EXPECT_THROW(tab.callBaseUpdate(), AbstractCallError);
}

} // namespace
