#pragma once

#include "app/u_dmAppSession.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "server/u_globalFunctions.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace registers {

// The error rule of every register operation: a server error is shown with the text after its
// first colon, any other failure is not shown; both are logged under the operation's name (a
// server error with the reader's words behind it), so a support call finds every failure the user
// saw or did not. `failed` runs first, so what it
// undoes is gone before the message shows. True when the operation ran through.
template <class F, class Failed>
bool guarded(TdmAppSession& app, TLogSource source, const QString& operation, F&& run, Failed&& failed)
{
    try {
        run();
        return true;
    } catch (const platform::ServerError& e) {
        failed();
        app.AddToLogError(source, operation, e.logText());
        platform::MessageBoxes::error(shownServerError(e.message()));
    } catch (const std::exception& e) {
        failed();
        app.AddToLogError(source, operation, QString::fromUtf8(e.what()));
    }
    return false;
}

template <class F> bool guarded(TdmAppSession& app, TLogSource source, const QString& operation, F&& run)
{
    return guarded(app, source, operation, std::forward<F>(run), [] {});
}

// A write the server answered without its result record: the save did not happen.
class ERegisterNoAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace registers
