#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace registers {

// The closing buttons of a register's dialog: the default one (btnOk, "Uložit" unless told),
// whose click the dialog connects itself, and "&Zpět" (btnStorno), which cancels.
struct DialogButtons {
    QPushButton* ok;
    QPushButton* storno;
};
DialogButtons addDialogButtons(QDialog& dialog, QBoxLayout& layout, const QString& okCaption = QString());

// A field that shows a value and is never typed into nor stopped at.
QLineEdit* readOnlyEdit(QWidget* parent, const QString& objectName);

} // namespace registers
