// The filter conditions the client sends to the substitute server as a user opens the project
// list, a project card with register tabs, a code list and the address book: every condition
// carries its value in "Value" alone, "StringValue" empty and "IntegerValue" 0.
#include "MainWindowOnServer.h"
#include "app/u_SessionWindows.h"
#include "platform/ServerChannel.h"
#include "project/u_frmProjectList.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_frmRegister.h"
#include "u_SubsystemWindows.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSet>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// One setFiltr the client sent: the module, the store and the filter list as it went out.
struct SentFilter {
    QString module;
    QString store;
    nlohmann::ordered_json filter;
};

// The setFiltr calls of the client while it lives, in order.
class FilterLog {
public:
    FilterLog()
    {
        platform::observeCalls([this](const QString& method, const std::vector<platform::MethodValue>& params,
                                   const platform::MethodValue&) {
            if (!method.endsWith(u".setFiltr"_s) || params.size() != 2)
                return;
            const auto* filter = std::get_if<nlohmann::ordered_json>(&params[0]);
            const auto* store = std::get_if<QString>(&params[1]);
            ASSERT_TRUE(filter && store) << method.toStdString();
            sent.push_back({ method.left(method.indexOf(u'.')), *store, *filter });
        });
    }
    ~FilterLog() { platform::observeCalls({}); }
    FilterLog(const FilterLog&) = delete;
    FilterLog& operator=(const FilterLog&) = delete;

    std::vector<SentFilter> sent;
};

// The conditions of a filter list as it travels: its "Fields", each condition's own "fields".
std::vector<nlohmann::ordered_json> conditionsOf(const SentFilter& s)
{
    std::vector<nlohmann::ordered_json> conditions;
    EXPECT_EQ(s.filter.value("type", ""), "u_Filtr.TFiltrList") << s.filter.dump();
    const nlohmann::ordered_json& fields = s.filter.at("fields").at("Fields");
    EXPECT_TRUE(fields.is_array()) << s.filter.dump();
    for (const nlohmann::ordered_json& f : fields) {
        EXPECT_EQ(f.value("type", ""), "u_Filtr.TFiltrField") << f.dump();
        conditions.push_back(f.at("fields"));
    }
    return conditions;
}

class FilterConditionsOnServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        env = new MainWindowOnServer(
            [] {
                registerSessionWindows();
                registerSubsystemWindows();
            },
            QSize(1400, 900));
    }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void TearDown() override { registers::setModalRunner({}); }

    static QAction* item(const char* name)
    {
        return env->main->findChild<QAction*>(QLatin1String(name), Qt::FindChildrenRecursively);
    }

    static inline MainWindowOnServer* env = nullptr;
};

TEST_F(FilterConditionsOnServer, EveryConditionSentCarriesItsValueInValueAlone)
{
    const QStringList ids
        = env->client
              .behindTheClient(
                  u"SELECT p.ID || ',' || v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID "
                  "AND v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.STATE = 'A' AND "
                  "p.ID_CAT = 1 ORDER BY p.ID LIMIT 1"_s)
              .toString()
              .split(u',');
    ASSERT_EQ(ids.size(), 2) << "the demo data has an active project";
    const qint64 project = ids[0].toLongLong();
    const QString version = ids[1];
    const qint64 office
        = env->client
              .behindTheClient(u"SELECT ID FROM RO_SUBJ WHERE BUSSINESS_NAME = 'Magistrát města Kormidova'"_s)
              .toLongLong();
    ASSERT_GT(office, 0);

    FilterLog log;
    // The project list.
    item("actProjectList")->trigger();
    ASSERT_NE(env->main->getProjectWindow(), nullptr);

    // A project card with three register tabs of different subsystems.
    env->main->openProjectList(project, version.toLongLong());
    TfrmProjectList* card = nullptr;
    for (QMdiSubWindow* sub : env->main->findChildren<QMdiSubWindow*>())
        if (auto* c = qobject_cast<TfrmProjectList*>(sub->widget());
            c && c->IDVersion() == version.toLongLong())
            card = c;
    ASSERT_NE(card, nullptr);
    for (const char* tab : { "actProjectTeam", "actProjectDeci", "actProjectOrg" }) {
        SCOPED_TRACE(tab);
        QAction* const open = card->action(QLatin1String(tab));
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open->isEnabled());
        open->trigger();
    }

    // A code list, as it opens.
    bool placesShown = false;
    registers::setModalRunner([&](QDialog& window) {
        placesShown = dynamic_cast<TfrmRegister*>(&window) != nullptr;
        return int(QDialog::Rejected);
    });
    item("actProjectPlaces")->trigger();
    EXPECT_TRUE(placesShown);

    // The address book: the contacts searched by a text under a node of the organization tree.
    bool contactsSearched = false;
    registers::setModalRunner([&](QDialog& window) {
        auto* const contacts = dynamic_cast<TfrmRegister*>(&window);
        EXPECT_NE(contacts, nullptr);
        if (!contacts)
            return int(QDialog::Rejected);
        auto* const tree = contacts->findChild<TTreeList*>(u"tvID_SUBJ"_s);
        EXPECT_NE(tree, nullptr);
        if (tree)
            EXPECT_TRUE(tree->showId(office));
        contacts->findChild<QLineEdit*>(u"edtFULLTEXT"_s)->setText(u"  Nová "_s);
        contacts->view()->action(registers::Search)->trigger();
        contactsSearched = true;
        return int(QDialog::Rejected);
    });
    item("actContact")->trigger();
    EXPECT_TRUE(contactsSearched);

    // Every condition of every filter, each in the form a register builds it.
    int conditions = 0;
    QSet<QString> modules;
    QSet<QString> sent; // "module field value"
    for (const SentFilter& s : log.sent) {
        modules.insert(s.module);
        for (const nlohmann::ordered_json& c : conditionsOf(s)) {
            SCOPED_TRACE(s.module.toStdString() + " " + s.store.toStdString() + ": " + c.dump());
            ++conditions;
            EXPECT_EQ(c.at("StringValue"), "");
            EXPECT_EQ(c.at("IntegerValue"), 0);
            EXPECT_TRUE(c.at("Value").is_string());
            EXPECT_EQ(c.at("IsNot"), false);
            sent.insert(s.module + u' ' + QString::fromStdString(c.at("Field").get<std::string>()) + u' '
                + QString::fromStdString(c.at("Value").get<std::string>()));
        }
    }
    EXPECT_GT(conditions, 0);
    const QStringList seen(sent.begin(), sent.end());
    EXPECT_TRUE(modules.contains(u"TdsnProjectPlaces"_s)) << "the code list's filter";
    // The list's own filter; the card's own team rows and editors; its three tabs; the search.
    for (const QString& expected : { u"TdsnProject ID_CAT 1"_s, u"TdsnProjectTeam ID_VER "_s + version,
             u"TdsnProjectEditor ID_VER "_s + version, u"TdsnProjectDeci ID_VER "_s + version,
             u"TdsnProjectOrg ID_PROJ "_s + QString::number(project), u"TdsnContact LIKE Nová"_s,
             u"TdsnContact ID_SUBJ "_s + QString::number(office) })
        EXPECT_TRUE(sent.contains(expected)) << expected.toStdString() << " not in\n"
                                             << seen.join(u'\n').toStdString();

    env->main->CloseAllProjectList();
}

} // namespace
