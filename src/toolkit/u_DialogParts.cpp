/*
 * Small builders shared by dialogs and cards: a closing button row, a field that only shows a
 * value, and the tint of a field that must be filled.
 */
#include "toolkit/u_DialogParts.h"

#include <QBoxLayout>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

using namespace Qt::StringLiterals;

registers::DialogButtons registers::addDialogButtons(
    QDialog& dialog, QBoxLayout& layout, const QString& okCaption)
{
    DialogButtons b { new QPushButton(okCaption.isEmpty() ? u"Uložit"_s : okCaption, &dialog),
        new QPushButton(u"&Zpět"_s, &dialog) };
    b.ok->setObjectName(u"btnOk"_s);
    b.ok->setDefault(true);
    b.storno->setObjectName(u"btnStorno"_s);
    QObject::connect(b.storno, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* const row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(b.ok);
    row->addWidget(b.storno);
    // Adding the row hands its ownership to the outer layout; the two buttons already belong to
    // the dialog as its children.
    layout.addLayout(row);
    return b;
}

QLineEdit* registers::readOnlyEdit(QWidget* parent, const QString& objectName)
{
    auto* const edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

void registers::markRequired(QWidget* field, unsigned background)
{
    QPalette palette = field->palette();
    // QColor(QRgb) ignores the alpha byte, so 0xF0FBFF, whose top byte is 0, still gives an opaque
    // 240, 251, 255.
    palette.setColor(QPalette::Base, QColor(QRgb(background)));
    // A closed combo box draws itself as a button.
    if (qobject_cast<QComboBox*>(field))
        palette.setColor(QPalette::Button, QColor(QRgb(background)));
    field->setPalette(palette);
}
