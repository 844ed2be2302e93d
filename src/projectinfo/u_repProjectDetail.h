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

// The summary of one project version: the section dialog, the nine reads and the preview. The
// report lives as long as its preview: closing the preview frees it, and every command makes
// a report and a preview of its own.
class TrepProjectDetail : public QObject {
    Q_OBJECT
public:
    // Asks for the sections over owner, reads and offers the preview to the frame (a window of its
    // own when none takes it). How the dialog is answered can be set for tests.
    TrepProjectDetail(TdmAppSession& app, qint64 ID, qint64 IDVer, QWidget* owner = nullptr);
    ~TrepProjectDetail() override;

    static void setSectionChooser(std::function<TProjectDetailSections(QWidget* owner)> chooser);

    reports::ReportPreview* preview() const { return m_preview; }
    const TProjectDetailTables& tables() const { return *m_tables; }

private:
    const qint64 _iIDProject;
    const qint64 _iIDVersion;
    std::unique_ptr<TProjectDetailTables> m_tables;
    reports::ReportPreview* m_preview = nullptr;
};
