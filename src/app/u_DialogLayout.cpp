/*
 * Assembles a dialog from widgets the caller has already made; once they are in the layout, the
 * dialog owns them.
 */
#include "app/u_DialogLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void layOutDialog(QDialog* dialog, const std::vector<std::pair<QString, QWidget*>>& fields, QPushButton* ok,
    QPushButton* back)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* const layout = new QVBoxLayout(dialog);
    for (const auto& [label, field] : fields) {
        auto* const caption = new QLabel(label);
        // With a buddy set, an & mnemonic in the caption moves the focus to its field.
        caption->setBuddy(field);
        layout->addWidget(caption);
        // A field whose policy has stretch 1 takes spare height ahead of fields with 0.
        layout->addWidget(field, field->sizePolicy().verticalStretch());
    }
    ok->setObjectName(u"btnOk"_s);
    ok->setDefault(true);
    back->setObjectName(u"btnStorno"_s);
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);
    buttons->addStretch();
    layout->addLayout(buttons);
}

QLineEdit* namedEdit(const char* name, TEcho echo, int maxLength)
{
    auto* const edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    if (echo == TEcho::Password)
        edit->setEchoMode(QLineEdit::Password);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // The edit is returned without a parent, so the caller owns it until a dialog's layout takes
    // it.
    return edit;
}
