/*
 * Supplies two fixed texts; the version macro must be a string literal when compiled.
 */
#include "platform/BuildInfo.h"

using namespace Qt::StringLiterals;

namespace platform {

QString fileVersion()
{
    return QStringLiteral(KORMID_FILE_VERSION);
}

QString applicationTitle()
{
    return u"Kormid - IS pro podporu řízení projektů"_s;
}

} // namespace platform
