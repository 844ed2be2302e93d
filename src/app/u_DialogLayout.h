#pragma once

#include <QString>
#include <utility>
#include <vector>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

// The small dialogs' layout: labelled fields above a centred row of OK and back buttons.
void layOutDialog(QDialog* dialog, const std::vector<std::pair<QString, QWidget*>>& fields, QPushButton* ok,
    QPushButton* back);

enum class TEcho { Normal, Password };
// A line edit found by its name; maxLength 0 keeps the edit's own limit.
QLineEdit* namedEdit(const char* name, TEcho echo = TEcho::Normal, int maxLength = 0);
