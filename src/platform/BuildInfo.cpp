#include "platform/BuildInfo.h"

namespace platform {

QString fileVersion()
{
    return QStringLiteral(KORMID_FILE_VERSION);
}

QString applicationTitle()
{
    return QStringLiteral("Kormid - IS pro podporu řízení projektů");
}

} // namespace platform
