#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <memory>

// Answers the next file dialog as a user does: picks the filter when one is given, types the file
// name and accepts. What it gives back turns true once the dialog was answered.
inline std::shared_ptr<bool> answerFileDialog(const QString& typed, const QString& filter = {})
{
    auto answered = std::make_shared<bool>(false);
    QTimer::singleShot(0, [=] {
        auto* const dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        dialog->selectFile(typed);
        *answered = true;
        static_cast<QDialog*>(dialog)->accept();
    });
    return answered;
}
