#pragma once

#include "platform/Application.h"
#include "platform/StackTrace.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <exception>
#include <optional>

// What the unhandled-error report knows of one exception, and the texts it makes of it.
struct ExceptionFacts {
    QString className;
    QString message;
    bool isStdException = false;
    qint64 mainThreadId = 0;
    qint64 threadId = 0;
    std::optional<platform::ThreadOrigin> thread;
    quintptr address = 0;
    std::optional<platform::RawStack> throwStack;
    QPointer<QWidget> activeControl;
};

namespace ErrorReport {

// Read right where the exception was caught, before anything else can throw.
ExceptionFacts examine(std::exception_ptr error, const std::optional<platform::ThreadOrigin>& thread);

// The fixed three lines, an empty one and the message, CR LF line ends.
QString shortText(const ExceptionFacts& facts);
// The head of the detail report: program, class, message and the address or the thread.
QStringList headerLines(const ExceptionFacts& facts);
// Threads, stacks, system, memory, screen, modules and the chain of active controls.
QStringList detailLines(const ExceptionFacts& facts);

// The mail to the support address: subject "Kormid chyba", the report as body.
QUrl mailUrl(const QString& address, const QString& body);

QString separatorLine();
// Ends the text with a point unless it has one already.
QString withFinalPoint(QString text);

} // namespace ErrorReport
