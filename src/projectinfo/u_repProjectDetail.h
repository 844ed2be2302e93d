#pragma once

#include "projectinfo/u_ProjectDetailReport.h"

#include <QCheckBox>
#include <QDialog>
#include <QObject>
#include <array>
#include <memory>

class TdmAppSession;
namespace reports {
class ReportPreview;
}

// The section dialog: eleven ticked boxes and "Zobrazit"; it cannot be cancelled.
class TdlgProjectDetailBand : public QDialog {
    Q_OBJECT
public:
    explicit TdlgProjectDetailBand(QWidget* Owner);
    TProjectDetailSections sections() const;
    std::array<QCheckBox*, 11> checks {};

    void reject() override { }
};

// The summary of one project version: the tables it read and the preview that shows them. The
// preview owns the report, so closing it frees both; every command makes a report and a preview of
// its own.
class TrepProjectDetail : public QObject {
    Q_OBJECT
public:
    // Asks for the sections over owner, reads the version inside one connection bracket and offers
    // the preview to the frame (a window of its own when none takes it). A failed read is shown and
    // what was read is previewed. A print module that cannot be loaded is shown before anything is
    // asked or read, and no report is made (null). How the dialog is answered can be set for tests.
    static TrepProjectDetail* Execute(TdmAppSession& app, qint64 ID, qint64 IDVer, QWidget* owner = nullptr);
    ~TrepProjectDetail() override;

    static void setSectionChooser(std::function<TProjectDetailSections(QWidget* owner)> chooser);

    reports::ReportPreview* preview() const { return m_preview; }
    const TProjectDetailTables& tables() const { return *m_tables; }

private:
    TrepProjectDetail(qint64 ID, qint64 IDVer);

    const qint64 _iIDProject;
    const qint64 _iIDVersion;
    std::unique_ptr<TProjectDetailTables> m_tables;
    reports::ReportPreview* m_preview = nullptr;
};
