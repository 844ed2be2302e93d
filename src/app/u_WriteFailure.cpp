/*
 * Records a failed file write before showing it, taking the log's text and the user's text from
 * the same error object.
 */
#include "app/u_WriteFailure.h"

#include "app/u_dmApp.h"
#include "platform/MessageBoxes.h"

void showWriteFailure(TLogSource source, const QString& operation, const platform::FileWriteError& e)
{
    if (dmApp)
        dmApp->AddToLogError(std::move(source), operation, e.logText());
    else
        qWarning("%s: %s", qPrintable(operation), qPrintable(e.logText()));
    platform::MessageBoxes::error(e.userText());
}
