#pragma once

#include <QString>
#include <stdexcept>

// A file the program reads at start cannot be used; the message names the file and the cause.
class TFileError : public std::runtime_error {
public:
    explicit TFileError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};
