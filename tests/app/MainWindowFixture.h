/*
 * Gives main-window tests a real TfrmMain while the windows it opens are fakes. SetUp creates the
 * application module, fills the shared window catalogue with factories and builds the window last.
 * Most factories append an entry to calls, so a test can check what was requested and in which
 * order, while enabledActions and cards read the window's state from its child objects. TearDown
 * must clear the catalogue, because its lambdas hold the fixture's address and the catalogue is
 * reached through a global instance.
 */
#pragma once

#include "AppFixture.h"
#include "app/u_ProjectDetailForm.h"
#include "app/u_WindowCatalog.h"
#include "app/u_frmMain.h"
#include "platform/MessageBoxes.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QSettings>
#include <memory>
#include <set>
#include <stdexcept>

using namespace Qt::StringLiterals;

// Stands in for the project list window: counts the grid reloads the main window asks for.
class FakeProjectList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Q_INVOKABLE makes the method callable by name through the meta-object, so a caller holding a
    // plain QWidget can reach it. The name is therefore part of the contract: a rename here still
    // compiles.
    Q_INVOKABLE void UpdateProjectGrid() { ++projectGridReloads; }
    Q_INVOKABLE void UpdateContractGrid() { ++contractGridReloads; }
    int projectGridReloads = 0;
    int contractGridReloads = 0;
};

// Stands in for a project card.
class FakeCard : public TProjectDetailForm {
    Q_OBJECT
public:
    using TProjectDetailForm::TProjectDetailForm;
    void ReloadData() override
    {
        // Counted before the throw, so a failed reload still shows as one attempt.
        ++reloads;
        if (failingReload)
            throw std::runtime_error("reload failed");
    }
    // Has its own failure switch, so a test can let the reload succeed and the update throw, or
    // the other way round.
    void UpdateControls() override
    {
        ++updates;
        if (failing)
            throw std::runtime_error("card failed");
    }
    Q_INVOKABLE void LookAsContract() { contractLook = true; }
    int reloads = 0;
    int updates = 0;
    bool failing = false;
    bool failingReload = false;
    bool contractLook = false;
};

// A logged-out application module and main window with every later window registered as a
// fake that records what the main window asks of it.
class MainWindowFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Affects QSettings objects created from here on, so it comes before the window is built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_root.filePath(u"settings"_s));
        platform::MessageBoxes::reset();
        m_app = makeApp();
        // The catalogue is filled before the window exists, so a request made during construction
        // already meets a fake.
        registerFakes();
        m_window = std::make_unique<TfrmMain>();
        m_window->resize(1020, 700);
    }

    void TearDown() override
    {
        // The window goes first, settle then finishes pending deletions, and only after that do
        // the catalogue entries and the application module disappear, so window destructors can
        // still use both.
        m_window.reset();
        settle();
        TWindowCatalog::instance().clear();
        m_app.reset();
        platform::MessageBoxes::reset();
    }

    TfrmMain& window() { return *m_window; }

    void logIn(const QStringList& rights) { dmApp->setTestLogin(rights); }

    // Closed windows go away at the next deferred deletion.
    static void settle()
    {
        // processEvents alone does not deliver deferred deletions posted at the same event-loop
        // level, so they are sent explicitly; the second call handles what the destructors posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::set<QString> enabledActions() const
    {
        std::set<QString> names;
        for (QAction* action : m_window->findChildren<QAction*>()) {
            // The prefix leaves out unnamed actions and those named otherwise. The result is a
            // sorted set, so the order of the child objects does not matter.
            if (action->objectName().startsWith(QLatin1String("act")) && action->isEnabled())
                names.insert(action->objectName());
        }
        return names;
    }

    std::vector<FakeCard*> cards() const
    {
        std::vector<FakeCard*> open;
        for (FakeCard* card : m_window->findChildren<FakeCard*>()) {
            // isHidden reads the parent's own flag, not whether its ancestors are on screen, so it
            // stays meaningful although SetUp never shows the main window.
            if (!card->parentWidget()->isHidden())
                open.push_back(card);
        }
        return open;
    }

    // The code lists bring their right codes with their window, as their declarations do.
    inline static const QHash<QString, QStringList> registerCodes {
        { u"actProjectPlaces"_s, { u"Role_Place_New"_s, u"Role_Place_Edit"_s, u"Role_Place_Delete"_s } },
        { u"actProjectTenab"_s, { u"Role_Tenab_New"_s, u"Role_Tenab_Edit"_s, u"Role_Tenab_Delete"_s } },
        { u"actProjectRatio"_s, { u"Role_Ratio_New"_s, u"Role_Ratio_Edit"_s, u"Role_Ratio_Delete"_s } },
        { u"actProjectIPR"_s, { u"Role_Ipr_New"_s, u"Role_Ipr_Edit"_s, u"Role_Ipr_Delete"_s } },
    };

    void registerFakes()
    {
        auto& catalog = TWindowCatalog::instance();
        for (const char* name : { "actStrategicPlain", "actProjectIPR", "actCapital", "actCapitalOO",
                 "actFinancial", "actProjectPlaces", "actProjectTenab", "actProjectRatio", "actApproach",
                 "actApproachOO", "actOrganization", "actContact", "actExtOrganization", "actChangePassword",
                 "actNotification" }) {
            const QString action = QLatin1String(name);
            // action is captured by value because it ends with the loop pass while the lambda
            // stays in the catalogue. A name without an entry in registerCodes gets an empty list:
            // actContact has no codes, actProjectIPR has three.
            catalog.setModal(
                action, [this, action](QWidget*) { calls << action; }, registerCodes.value(action));
        }
        // The login window logs in the next user, if one is set.
        catalog.setModal(u"actLogin"_s, [this](QWidget*) {
            calls << u"login"_s;
            if (m_nextUser)
                logIn(*m_nextUser);
        });
        catalog.projectList = [this](QWidget*) {
            calls << u"project list"_s;
            // Returned without a parent, since the owner argument is ignored; the caller has to
            // take ownership.
            return new FakeProjectList;
        };
        catalog.capitalReport = [](QWidget*) { return new QWidget; };
        catalog.projectCard
            = [](QWidget* owner, qint64 ID, qint64 IDVer) { return new FakeCard(owner, ID, IDVer); };
        // exists, create and free share m_cacheExists, so the main window sees the cache appear
        // and vanish as it asks. Calling create, reload with "X" and free leaves "cache create",
        // "reload X", "cache free" in calls.
        catalog.codeLists.exists = [this] { return m_cacheExists; };
        catalog.codeLists.create = [this](QWidget*) {
            calls << u"cache create"_s;
            m_cacheExists = true;
        };
        catalog.codeLists.free = [this] {
            calls << u"cache free"_s;
            m_cacheExists = false;
        };
        catalog.codeLists.reload = [this](const QString& loader) { calls << u"reload "_s + loader; };
        catalog.importQueue.start = [this] { calls << u"queue start"_s; };
        catalog.importQueue.stop = [this] { calls << u"queue stop"_s; };
    }

    std::unique_ptr<TdmApp> m_app;
    std::unique_ptr<TfrmMain> m_window;
    // Unset means the login window closes without a login; an empty list logs in a user with no
    // rights. The value is kept, so a later login uses it again.
    std::optional<QStringList> m_nextUser;
    bool m_cacheExists = false;
    QStringList calls;
};
