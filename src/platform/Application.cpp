/*
 * Exceptions from event delivery and from worker threads end in dispatch, which calls the one
 * installed handler or, if there is none or it throws, prints to stderr. notify wraps Qt's
 * delivery in guarded, so an event whose handling throws counts as not handled. handOver posts its
 * report to the application object's thread. The handler slot has no lock, so install the handler
 * before other threads can report.
 */
#include "platform/Application.h"

#include <QMetaObject>
#include <cstdio>

namespace platform {

namespace {

Application::ExceptionHandler& handlerSlot()
{
    static Application::ExceptionHandler handler;
    return handler;
}

void dispatch(std::exception_ptr error, const std::optional<ThreadOrigin>& origin)
{
    auto& handler = handlerSlot();
    if (handler) {
        try {
            handler(error, origin);
            return;
        } catch (...) {
            // The report itself failed; fall through to the plain output below.
            std::fprintf(stderr, "The error report failed\n");
        }
    }
    // Without a handler there is nobody to show it to; keep the program running.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception of an unknown type\n");
    }
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return guarded([&] { return QApplication::notify(receiver, event); });
}

void Application::setExceptionHandler(ExceptionHandler handler)
{
    handlerSlot() = std::move(handler);
}

bool Application::hasExceptionHandler()
{
    return static_cast<bool>(handlerSlot());
}

bool Application::guarded(const std::function<bool()>& call)
{
    try {
        return call();
    } catch (...) {
        // No origin means the exception was caught on the thread that made the call.
        dispatch(std::current_exception(), std::nullopt);
        return false;
    }
}

void Application::handOver(std::exception_ptr error, ThreadOrigin origin)
{
    // Without an application object there is no event loop to queue on, and the report is dropped.
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [error, origin = std::move(origin)] {
            guarded([&] {
                dispatch(error, origin);
                return true;
            });
        },
        Qt::QueuedConnection);
}

} // namespace platform
