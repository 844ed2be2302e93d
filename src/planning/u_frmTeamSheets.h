#pragma once

#include "planning/u_TeamSheet.h"
#include "platform/DataSet.h"
#include "platform/Sheet.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QWidget>
#include <map>

class QAction;
class QSpinBox;
class QTableView;
class TdmAppSession;
class TRegisterView;
namespace platform {
class DataGrid;
class SheetView;
} // namespace platform

// The month calendar of a work report: each marked day shows its hours under the day's number.
class TTeamSheetCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit TTeamSheetCalendar(QWidget* parent = nullptr);
    void setMarks(std::map<QDate, QString> marks);
    const std::map<QDate, QString>& marks() const { return m_marks; }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    std::map<QDate, QString> m_marks;
};

// The month card "Karta výkazu": a new month of a member, always the current calendar month.
class TdlgProjectTeamSheet : public QDialog {
    Q_OBJECT
public:
    explicit TdlgProjectTeamSheet(TdmAppSession& app, QWidget* Owner);
    void InitRecord(qint64 IDCon);
    // Sends the new month; its id. Failures reach the caller.
    qint64 SaveRecord();
    QSpinBox* edtYear() const { return m_year; }
    QSpinBox* edtMonth() const { return m_month; }

private:
    TdmAppSession& m_app;
    qint64 m_idCon = -1;
    QSpinBox* const m_year;
    QSpinBox* const m_month;
};

// The month editor "Karta měsíčního výkazu": hours and descriptions of a month's day items
// edited in place; only the rows the user changed are sent.
class TdlgProjectTeamSheetList : public QDialog {
    Q_OBJECT
public:
    explicit TdlgProjectTeamSheetList(TdmAppSession& app, QWidget* Owner);
    void LoadRecord(qint64 ID);
    // Sends every changed row, one write each; failures reach the caller (rows sent stay sent).
    void SaveRecord();
    void done(int result) override;

    platform::DataSet* table() const { return m_table; }
    QTableView* grid() const { return m_grid; }
    QAction* actClear() const { return m_clear; }

private:
    void clearItem();

    TdmAppSession& m_app;
    platform::DataSet* const m_table;
    QTableView* const m_grid;
    QAction* const m_clear;
    QString _bUpdateFlag = u"N"_s;
};

// The page "Výkazy" of the team tab: the months of the member chosen on the first page, the
// calendar of the opened month, its printable sheet and the month's actions.
class TTeamSheetPage : public QWidget {
    Q_OBJECT
public:
    TTeamSheetPage(TdmAppSession& app, TRegisterView& members, qint64 IDProject, qint64 IDVersion,
        QWidget* parent = nullptr);

    void loadTeamSheet();
    void loadSheetPol();
    double sumWorkHour(int SheetDay) const;
    void updateCalendar();
    void initSheet();
    void UpdateControls();
    // A double click on a month: opens it.
    void openMonth();

    platform::DataSet* mdTeamSheet() const { return m_months; }
    platform::DataSet* mdSheetPol() const { return m_items; }
    platform::DataGrid* dbgTeamSheet() const { return m_monthGrid; }
    TTeamSheetCalendar* calendar() const { return m_calendar; }
    const platform::Sheet& strgSheet() const { return m_sheet; }
    platform::SheetView* sheetView() const { return m_sheetView; }
    QAction* action(const QString& name) const;

private:
    void monthMoved();
    std::vector<teamsheet::DayItem> dayItems() const;
    void actSheetNewExecute();
    void actSheetDelExecute();
    void actSheetListEditExecute();
    void actSheetExportExecute();

    TdmAppSession& m_app;
    TRegisterView& m_members;
    const qint64 m_idProject;
    const qint64 m_idVersion;
    platform::DataSet* const m_months;
    platform::DataSet* const m_items;
    platform::DataGrid* const m_monthGrid;
    TTeamSheetCalendar* const m_calendar;
    platform::Sheet m_sheet;
    platform::SheetView* m_sheetView = nullptr;
    QString m_projectId; // the heading of the opened month's project
    QString m_projectName;
    bool m_hasHeading = false;
    bool m_opened = false;
    std::map<QString, QAction*> m_actions;
};
