#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace platform {

// The thread an exception came from when a worker hands it to the user-interface thread.
struct ThreadOrigin {
    qint64 id = 0;
    QString description;
};

// The program's application object. Exceptions must never cross Qt's event loop: every event
// is delivered under a guard that hands an escaping exception to one installed handler.
class Application : public QApplication {
public:
    using ExceptionHandler = std::function<void(std::exception_ptr, const std::optional<ThreadOrigin>&)>;

    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    static void setExceptionHandler(ExceptionHandler handler);
    static bool hasExceptionHandler();
    // Runs the call; an exception that escapes it reaches the handler and false is returned.
    static bool guarded(const std::function<bool()>& call);
    // For a worker thread: the exception is reported later on the user-interface thread.
    static void handOver(std::exception_ptr error, ThreadOrigin origin);
};

} // namespace platform
