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

// The background of the lists and of a card's required fields: RGB(240, 251, 255).
inline constexpr unsigned RequiredBackground = 0xF0FBFF;
// Shows the field (and what it holds: the edit beside a picker button) as one that must be
// filled before the card can be saved.
void markRequired(QWidget* field, unsigned background = RequiredBackground);

} // namespace registers
