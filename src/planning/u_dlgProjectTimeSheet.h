#pragma once

#include "planning/u_dmProjectTimeSheet.h"
#include "platform/DateTime.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TdmAppSession;
namespace platform::widgets {
class DateEdit;
class DecimalSpinBox;
} // namespace platform::widgets

// The card of one step: its name, dates and notification.
class TdlgProjectTimeSheetStep : public QDialog {
    Q_OBJECT
public:
    TdlgProjectTimeSheetStep(QWidget* Owner, bool bSubTask);

    void setCard(const TdmProjectTimeSheet::TStepCard& card);
    TdmProjectTimeSheet::TStepCard card() const;
    // The notification group only for a stored step.
    void setNotificationEnabled(bool enabled);
    // Whether a card with these values can be saved.
    static bool canSave(const TdmProjectTimeSheet::TStepCard& card);

    QLineEdit* edtNAME = nullptr;
    platform::widgets::DateEdit* edtSTART_DATE = nullptr;
    platform::widgets::DateEdit* edtSTOP_DATE = nullptr;
    QGroupBox* gbNotification = nullptr;
    QCheckBox* chbNOTIF = nullptr;
    platform::widgets::DateEdit* edtNOTIF_DATE = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnStorno = nullptr;

private:
    void evaluate();
    qint64 m_idPhase = 0;
};

// The project's key dates, written with the project's date call.
class TdlgProjectTimeSheetMain : public QDialog {
    Q_OBJECT
public:
    struct Dates {
        platform::DateTime prepare, run, stop, bill;
    };

    TdlgProjectTimeSheetMain(TdmAppSession& app, QWidget* Owner);

    // Reads the version's dates; a failure leaves the card unable to save.
    void LoadRecord(qint64 ID);
    // Writes the four dates; failures reach the caller. Always 0.
    qint64 SaveRecord();
    Dates dates() const;
    void setDates(const Dates& dates);
    bool editable() const { return m_editable; }
    // Whether these dates may be saved: the realisation has both ends, the end after the start,
    // and a preparation start, when given, lies before both.
    static bool canSave(bool editable, const Dates& dates);
    // The contract shows two of the dates under other names.
    void lookAsContract();

    platform::widgets::DateEdit* edtSTART_DATE_PREP = nullptr;
    platform::widgets::DateEdit* edtSTART_DATE_RUN = nullptr;
    platform::widgets::DateEdit* edtSTOP_DATE = nullptr;
    platform::widgets::DateEdit* edtBILL_DATE = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnStorno = nullptr;

private:
    void evaluate();
    TdmAppSession& m_app;
    bool m_editable = false;
    qint64 m_id = -1;
};

// The share of one resource on a step, in per cent.
class TdlgProjectTimeSheetSnip : public QDialog {
    Q_OBJECT
public:
    explicit TdlgProjectTimeSheetSnip(QWidget* Owner);
    void setSnip(double snip); // shown rounded to a whole number
    int snip() const; // the value as a whole number

    platform::widgets::DecimalSpinBox* edtSNIP = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnStorno = nullptr;
};

// The start of a project taken from the external project server: its realisation (preselected)
// or its preparation.
class TdlgProjectTImeSheetDate : public QDialog {
    Q_OBJECT
public:
    explicit TdlgProjectTImeSheetDate(QWidget* Owner);
    int itemIndex() const; // 0 realisation, 1 preparation
    void setItemIndex(int index);
    bool startPrepare() const { return itemIndex() == 1; }

    QRadioButton* rbRun = nullptr;
    QRadioButton* rbPrepare = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnStorno = nullptr;
};
