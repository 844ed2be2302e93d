#pragma once

#include "platform/DateTime.h"

#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

class TdmAppSession;
namespace platform {
class DataSet;
}

// Refusal of an operation on a schedule that did not load whole.
class TTimeSheetNotLoaded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refusal of a save larger than the server takes, before any row is sent; the text is for the user.
class TTimeSheetTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save the user stopped before its commit: nothing of it was written.
class TTimeSheetSaveCancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The schedule of one project version, held whole in memory: steps in tree order, resource
// assignments, dependencies, the version's team and its key dates. The steps are edited here
// and the whole schedule is written back in one server transaction.
class TdmProjectTimeSheet : public QObject {
    Q_OBJECT
public:
    // What the step card holds.
    struct TStepCard {
        QString name;
        platform::DateTime start;
        platform::DateTime stop;
        bool notify = false;
        platform::DateTime notifyDate;
        qint64 idPhase = 0;
    };
    enum class TStepCardKind { NewStep, NewSubStep, EditStep };
    struct TStepEditResult {
        enum Outcome { Done, Refused, InvalidDate };
        Outcome outcome = Refused;
        QString warning; // the text to show before the card opens again (InvalidDate)
    };
    // What the guard does when the user declines or the save fails.
    // DropUnlessSaveFails keeps the edits and the flag when the user wanted them saved and the
    // save failed.
    enum class TChangeGuard { KeepChanges, DropChanges, DropUnlessSaveFails };

    TdmProjectTimeSheet(TdmAppSession& app, QObject* Owner, qint64 ID, qint64 IDVer);
    ~TdmProjectTimeSheet() override;

    void initDataModul();
    void loadData();
    void loadTimeSheet();
    // Fills the key dates; reports its own failures and answers whether it read them.
    bool loadTimeSheetMain();
    void loadProjectTeam(); // failures reach the caller
    // After the key dates were written: reads them again and gives row 1 the project's start and
    // stop, as the server stored row 1 with them; the schedule is not changed by it. Failures are
    // swallowed.
    void applyKeyDates();
    void initStepsTemporary();
    void calculateDate();
    bool controlLimitIn(platform::DateTime StartDate, platform::DateTime StopDate) const;
    int controlLimitOut(platform::DateTime StartDate, platform::DateTime StopDate) const;
    int controlLimitSubStep(platform::DateTime StartDate, platform::DateTime StopDate) const;
    void loadSources();
    QString getProjectGUID() const { return sGUID; }
    bool linked() const { return !sGUID.trimmed().isEmpty(); }

    // The link to the external project server, each in a connection bracket of its own; every
    // failure reaches the caller.
    void loadMsProjectList();
    void attachMSProject(const QString& GUID, bool StartDate);
    void updateFromMsProject(const QString& GUID, bool StartDate);
    void updateToMsProject(const QString& GUID);
    void removeMsProject();
    // The PROJ_GUID of the current row of the external project list; empty without one.
    QString currentMsProject() const;
    // Where a read or write goes: the stored link, so that a version linked to one project is
    // never read from or written to the row that happens to be selected in the list; without a
    // link, the list's current row.
    QString linkTarget() const;
    // Told before each row of a save goes out: the rows sent so far and the rows in all (steps,
    // assignments and dependencies); false stops the save before its commit.
    using TSaveProgress = std::function<bool(int sent, int total)>;
    // Sends the whole schedule in one transaction; every failure reaches the caller, a stop
    // asked by `progress` as TTimeSheetSaveCancelled.
    void saveTimeSheet(const TSaveProgress& progress = {});
    // What saveChanges shows while a save runs (the tab puts a dialog behind it).
    void setSaveProgress(std::function<TSaveProgress()> makeProgress)
    {
        m_saveProgress = std::move(makeProgress);
    }

    // Whether the last load finished; until one does, every step, resource and save operation
    // is refused, and loadFailure() says why for the page.
    bool loaded() const { return m_loaded; }
    QString loadFailure() const;

    // The step edits on the current row of mdSteps.
    bool canNewStep() const;
    bool canNewSubStep() const;
    bool canEditStep() const;
    bool canDeleteStep() const;
    bool canEditSources() const { return m_loaded; }
    bool canSave() const { return m_loaded && bProjectTimeSheetChanged; }
    // The card's notification group is only for a stored step; a new step is made without one.
    static bool cardNotificationEnabled(TStepCardKind kind) { return kind == TStepCardKind::EditStep; }
    TStepCard stepCard() const; // the current row, for the edit card
    TStepEditResult newStep(const TStepCard& card);
    TStepEditResult newSubStep(const TStepCard& card);
    TStepEditResult editStep(const TStepCard& card);
    TStepEditResult deleteStep();

    // The save action: true when saved (the changed flag is then cleared); a server error is
    // shown, any other failure logged under `where`.
    bool saveChanges(const QString& where);
    bool saveChanges(); // as the toolbar's save action
    // The question before changes would be lost (the tab hidden, reloaded or closed): Yes saves.
    // DropChanges clears the flag in every case afterwards.
    // False when the user asked for the save and it failed.
    bool controlChanges(TChangeGuard guard, const QString& where);
    bool bProjectTimeSheetChanged = false;

    platform::DataSet* mdSteps() const { return m_steps; }
    platform::DataSet* mdStepTemp() const { return m_stepTemp; }
    platform::DataSet* mdSources() const { return m_sources; }
    platform::DataSet* mdRelations() const { return m_relations; }
    platform::DataSet* mdProjectTeam() const { return m_team; }
    platform::DataSet* mdSummary() const { return m_summary; }
    platform::DataSet* mdMSProjectList() const { return m_msProjects; }
    platform::DataSet* mdSourcePreview() const { return m_preview; }
    qint64 IDProject() const { return _iIDProject; }
    qint64 IDVersion() const { return _iIDVersion; }

signals:
    void UpdateControls();

private:
    void buildTables();
    void setFilters(bool on);
    void refilter(bool force = false); // force: rows may have changed their keys
    void postStep(); // computes the duration, then posts the edited mdSteps row
    TStepEditResult placeNewStep(const TStepCard& card, bool subStep);
    void afterStepEdit(int keepRecNo);
    void disableControls();
    void enableControls();
    void report(const std::exception& e, const QString& where);

    TdmAppSession& m_app;
    const qint64 _iIDProject;
    const qint64 _iIDVersion;
    QString sGUID;
    bool m_loaded = false;
    std::function<TSaveProgress()> m_saveProgress;
    QString m_loadError;
    bool m_filters = false;
    QString m_filterKey; // the step whose rows the filters show
    platform::DataSet* m_steps;
    platform::DataSet* m_stepTemp;
    platform::DataSet* m_sources;
    platform::DataSet* m_relations;
    platform::DataSet* m_team;
    platform::DataSet* m_summary;
    platform::DataSet* m_msProjects;
    platform::DataSet* m_preview;
};
