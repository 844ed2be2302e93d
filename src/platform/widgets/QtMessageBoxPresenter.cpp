/*
 * Turns a kind of message box into a modal QMessageBox and gives back the answer code of the
 * button pressed. layoutOf picks the names, icon and buttons for the kind; show builds the box
 * from them, runs it and maps the clicked button back to its answer. The order of the buttons
 * carries meaning: the first is the default, the last answers for a cancelled box.
 */
#include "platform/widgets/QtMessageBoxPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace platform::widgets {

namespace {

struct Button {
    const char* objectName;
    const char* text;
    QMessageBox::ButtonRole role;
    int answer;
};

struct MessageLayout {
    const char* objectName;
    QMessageBox::Icon icon;
    // Must hold at least one button, as show takes the first and the last without a check.
    std::vector<Button> buttons;
};

MessageLayout layoutOf(MessageBoxes::Kind kind)
{
    using MB = MessageBoxes;
    switch (kind) {
    case MB::Kind::Error:
        return { "mdlgError", QMessageBox::Critical, { { "btnOk", "OK", QMessageBox::AcceptRole, MB::Ok } } };
    case MB::Kind::Warning:
        return { "mdlgWarning", QMessageBox::Warning,
            { { "btnOk", "OK", QMessageBox::AcceptRole, MB::Ok } } };
    case MB::Kind::QuestionYesNo:
        return { "mdlgQuestionYesNo", QMessageBox::Question,
            { { "btnYes", "Ano", QMessageBox::YesRole, MB::Yes },
                { "btnNo", "Ne", QMessageBox::NoRole, MB::No } } };
    // Leaves the switch for the return below it, so a kind outside the listed cases gets this
    // layout too.
    case MB::Kind::FileOperation:
        break;
    }
    return { "mdlgFileOperation", QMessageBox::Question,
        { { "btnOpen", "Otevřít", QMessageBox::AcceptRole, MB::Open },
            { "btnSave", "Uložit", QMessageBox::AcceptRole, MB::Save },
            { "btnBack", "Zpět", QMessageBox::RejectRole, MB::Back } } };
}

} // namespace

int QtMessageBoxPresenter::show(MessageBoxes::Kind kind, const QString& caption, const QString& text)
{
    const MessageLayout layout = layoutOf(kind);
    QMessageBox box(layout.icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QString::fromLatin1(layout.objectName));
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const Button& b : layout.buttons) {
        // The box owns the button, so the pointers in answers hold as long as the box does.
        QPushButton* const button = box.addButton(QString::fromUtf8(b.text), b.role);
        button->setObjectName(QString::fromLatin1(b.objectName));
        answers.emplace_back(button, b.answer);
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(answers.front().first));
    // Closing the box by Esc or its close button gives the last (cancelling) button's answer.
    box.setEscapeButton(answers.back().first);
    box.exec();
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button)
            return answer;
    }
    // Reached when no listed button was clicked, which counts as cancelling.
    return answers.back().second;
}

} // namespace platform::widgets
