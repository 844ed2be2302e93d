// The party picker on a scripted channel: every call of its list and its card's save goes to the
// picker's own store.
#include "app/SessionFakes.h"
#include "contracts/u_frmProjectSubj.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/u_globalRecord.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using namespace registers;

namespace {

// Builds the two-row result that the scripted getResultLimit returns. Cells are matched to columns
// by position, so a new column needs a value at the same place in both rows. The scripted
// getRecordCount of 2 has to agree with the rows pushed here.
platform::ResultTable pickerParties()
{
    using platform::FieldSubType;
    using platform::FieldType;
    platform::ResultTable t;
    t.columns = { { u"ID"_s, FieldType::Int64 }, { u"ID_VER"_s, FieldType::Int64 },
        { u"ID_SUBJ"_s, FieldType::Int64 },
        { u"EXTERNAL_FLAG"_s, FieldType::WideString, FieldSubType::None, 20 },
        { u"BUSSINESS_NAME"_s, FieldType::WideString, FieldSubType::None, 120 },
        { u"STATE"_s, FieldType::WideString, FieldSubType::None, 1 } };
    t.rows.push_back(
        { qlonglong(41), qlonglong(70), qlonglong(5), u"A"_s, u"Stavby Morava s.r.o."_s, u"A"_s });
    t.rows.push_back({ qlonglong(42), qlonglong(70), qlonglong(1), u"N"_s, u"Statutární město"_s, u"A"_s });
    return t;
}

// Walks the parameters from the back and returns the last one that holds a QString, skipping
// trailing parameters of other types. A call with no text at all gives an empty string, which then
// fails the comparison with "DICTIONARY".
QString lastText(const FakeServerChannel::Call& call)
{
    for (auto p = call.params.rbegin(); p != call.params.rend(); ++p)
        if (const auto* text = std::get_if<QString>(&*p))
            return *text;
    return {};
}

} // namespace

TEST(PartyPicker, ListsCountsAndSavesOnItsOwnStore)
{
    platform::MessageBoxes::reset();
    TestSession session;
    session.setTestLogin({ u"Role_I_Am_Contact"_s });
    for (const char* method : { "setFiltr", "setOrder" })
        session.channel->answer(u"TdsnProjectSubj."_s + QLatin1String(method), platform::NoValue {});
    // Scripted ahead of the picker because the test never asks for a load itself, yet expects two
    // records right after setup.
    session.channel->answer(u"TdsnProjectSubj.getRecordCount"_s, qint64(2));
    session.channel->answer(u"TdsnProjectSubj.getResultLimit"_s, pickerParties());
    TResultRecord answer;
    answer.ID = 43;
    answer.Position = 2;
    session.channel->answer(u"TdsnProjectSubj.addRecord"_s, TResultRecord::ToJSON(&answer));

    TfrmProjectSubj picker(session, nullptr, 7, 70, true);
    picker.setEditable(true);
    picker.setCanEditProject(true);
    TRegisterView* const view = picker.view();
    ASSERT_EQ(view->dmData()->md()->recordCount(), 2);
    ASSERT_TRUE(view->action(New)->isEnabled());
    // The card as the external-organization picker leaves it.
    setModalRunner([](QDialog& window) {
        auto& card = dynamic_cast<TdlgRegister&>(window);
        platform::DataSet& row = *card.mdData();
        row.edit();
        row.setValue(u"ID_SUBJ"_s, qlonglong(5));
        row.setValue(u"BUSSINESS_NAME"_s, u"Stavby Morava s.r.o."_s);
        row.setValue(u"EXTERNAL_FLAG"_s, u"A"_s);
        row.post();
        // The row was changed through the data set and not through the card's inputs, so the
        // controls are refreshed by hand before the OK button is checked.
        card.UpdateControls();
        EXPECT_TRUE(card.btnOk()->isEnabled());
        return int(QDialog::Accepted);
    });
    view->action(New)->trigger();
    // The runner is shared beyond this test, so the scripted one is taken out again once the card
    // has closed.
    setModalRunner({});

    int saves = 0;
    for (const auto& call : session.channel->calls()) {
        if (!call.method.startsWith(u"TdsnProjectSubj."_s))
            continue;
        SCOPED_TRACE(call.method.toStdString());
        if (call.method.endsWith(u".addRecord"_s) || call.method.endsWith(u".updRecord"_s))
            ++saves;
        EXPECT_EQ(lastText(call), u"DICTIONARY"_s);
    }
    // Exactly one save also shows that the loop met the card's write; had no call matched the
    // prefix, its checks would have passed without testing anything.
    EXPECT_EQ(saves, 1);
}
