#pragma once

#include "app/u_dmAppSession.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "server/u_globalFunctions.h"

#include <exception>

namespace registers {

// The error rule of every register operation: a server error is shown with the text after its
// first colon, any other failure is logged under the operation's name and not shown.
// True when the operation ran through.
template <class F> bool guarded(TdmAppSession& app, TLogSource source, const QString& operation, F&& run)
{
    try {
        run();
        return true;
    } catch (const platform::ServerError& e) {
        platform::MessageBoxes::error(stripErrorPrefix(e.message()));
    } catch (const std::exception& e) {
        app.AddToLogError(source, operation, QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace registers
