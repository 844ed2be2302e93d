// What the login-profile dialog sends: the password only with its change ticked, and a duplicate
// told with the profile's text before the error goes on.
#include "addressbook/u_dlgLogin.h"
#include "addressbook/u_frmContact.h"
#include "app/SessionFakes.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// Copies the first parameter of the newest call on the channel. There must be at least one call
// with one parameter, as back() and front() do not check, and std::get throws when the parameter
// holds something other than JSON.
nlohmann::ordered_json sentProfile(const FakeServerChannel& channel)
{
    const auto& params = channel.calls().back().params;
    return std::get<nlohmann::ordered_json>(params.front());
}

class LoginDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The boxes are kept in static state, so those of an earlier test would otherwise still be
        // counted here.
        MessageBoxes::reset();
        session.setTestLogin({ u"Role_Admin"_s });
    }
    TestSession session;
};

} // namespace

TEST_F(LoginDialog, SendsThePasswordOnlyWithItsChangeTicked)
{
    struct Case {
        const char* what;
        bool change;
        const char* sent;
    };
    const Case cases[] = { { "ticked", true, "Nové heslo" }, { "not ticked", false, "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.channel->answer(u"TdsnSystem.setProfile"_s, platform::NoValue {});
        TdlgLogin dialog(session, nullptr);
        dialog.chbPaswordChange()->setChecked(c.change);
        // Both password fields get the same text in both cases, so the tick alone can make the
        // difference in what is sent.
        dialog.edtPassword()->setText(u"Nové heslo"_s);
        dialog.edtPasswordRe()->setText(u"Nové heslo"_s);
        dialog.SaveRecord(false);
        const auto profile = sentProfile(*session.channel);
        EXPECT_EQ(profile["fields"]["ChangePassword"].get<bool>(), c.change);
        EXPECT_EQ(QString::fromStdString(profile["fields"]["Password"].get<std::string>()),
            QString::fromUtf8(c.sent));
        EXPECT_EQ(profile["fields"]["PasswordRe"].get<std::string>(), "");
    }
}

TEST_F(LoginDialog, ADuplicateIsToldThenTravelsOn)
{
    struct Case {
        int code;
        int boxes;
    };
    // Both codes must leave SaveRecord as a ServerError; only the duplicate shows a box first, so
    // 400 passes through with none.
    for (const Case& c : { Case { TdlgLogin::DuplicateProfile, 1 }, Case { 400, 0 } }) {
        SCOPED_TRACE(c.code);
        // SetUp runs once for the whole test, not for each case: without this reset the second
        // case would find the first one's box and count 1 instead of 0.
        MessageBoxes::reset();
        session.channel->fail(u"TdsnSystem.setProfile"_s, c.code, u"Profil: jméno již existuje."_s);
        TdlgLogin dialog(session, nullptr);
        EXPECT_THROW(dialog.SaveRecord(false), platform::ServerError);
        // Stops the test on a wrong count, because front() below must not be called on an empty
        // list.
        ASSERT_EQ(MessageBoxes::shown().size(), c.boxes);
        if (c.boxes)
            EXPECT_EQ(MessageBoxes::shown().front().text, u"<frmContact\\Duplicity_Profile>"_s);
    }
}

// The contact module takes its record as an object: the register's uniform archive reaches it.
TEST_F(LoginDialog, ContactArchiveGoesAsARecordObject)
{
    // The id is 2^53 + 1, the first whole number a double cannot hold: passed through one, it
    // would come back as 9007199254740992.
    session.channel->answer(u"TdsnContact.delRecord"_s,
        nlohmann::ordered_json::parse(
            R"({"type":"u_globalRecord.TResultRecord","id":1,"fields":{"ID":9007199254740993,"Position":3}})"));
    // Declared before the proxy, which works on its channel, so that the bracket is destroyed
    // after it.
    TConnectionBracket bracket(session);
    const auto proxy = registers::contact().proxy(bracket.channel());
    auto record = registers::contact().record.create();
    registers::contact().record.setId(*record, 9007199254740993LL);
    const auto answer
        = proxy->write(TRegisterProxy::Write::Delete, wire::toJson(record.get()), u"DEFAULT"_s, true);
    // A null answer ends the test here, before Position is read through it.
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Position, 3);
    const auto sent = std::get<nlohmann::ordered_json>(session.channel->calls().back().params.front());
    EXPECT_EQ(sent["fields"]["ID"].get<qint64>(), 9007199254740993LL) << "a 64-bit id stays whole";
}
