#pragma once

#include "budget/u_CapitalReportBuilder.h"
#include "platform/DataSet.h"
#include "platform/Sheet.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class TdmAppSession;

namespace platform {
class ServerChannel;
class SheetView;
namespace widgets {
class CheckBoxAction;
}
} // namespace platform

// The capital budget report window: parameters on the left, the report grid on the right; each
// command asks the server for the year's budget items and lays one report out on the grid,
// which can be exported to a spreadsheet file. One MDI window of its kind.
class TfrmCapitalBudgetDraft : public QWidget {
    Q_OBJECT
public:
    struct Organization {
        qint64 ID = 0;
        QString BussinessName;
    };
    // The organisation window in chooser mode; nothing when cancelled. Its subsystem registers it.
    using OrganizationChooser = std::function<std::optional<Organization>(QWidget* owner)>;
    static void setOrganizationChooser(OrganizationChooser chooser);

    TfrmCapitalBudgetDraft(TdmAppSession& app, QWidget* owner);

    void repDleOrj();
    void repDleOrjSum();
    void repDlePar();
    void repDleParSum();
    void repBeznyDleProjekt();

    platform::DataSet& parameters() { return m_mdFiltr; }
    const platform::Sheet& grid() const { return m_asgNKR; }

private:
    void build(TCapitalReportKind kind, const QString& operation);
    void setReportFiltr(platform::ServerChannel& channel);
    void edtParamsBUSSINESS_NAMEButtonClick();
    void actExportExecute();
    void setParameter(const QString& column, const QVariant& value);
    platform::DataSet& reportTable(TCapitalReportKind kind);
    QWidget* makeParameterPanel();

    TdmAppSession& m_app;
    platform::DataSet m_mdFiltr;
    platform::DataSet m_mdGetAllRepDataDleOrj;
    platform::DataSet m_mdGetAllRepDataDlePar;
    platform::DataSet m_mdGetAllRepDataBezny;
    platform::Sheet m_asgNKR;
    platform::widgets::CheckBoxAction* const m_actThousands;
    QSpinBox* const m_edtParamsCALC_YEAR;
    QLineEdit* const m_edtParamsBUSSINESS_NAME;
    QCheckBox* const m_chbParamsID_SUBJ_OWNER_YES;
    QCheckBox* const m_chbParamsID_SUBJ_CARRIER_YES;
    QLineEdit* const m_edtProjectListPROJECT_ID;
    QCheckBox* const m_chbID_SUBJ_OWNER_YES;
    platform::SheetView* const m_view;
};
