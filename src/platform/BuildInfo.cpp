#include "platform/BuildInfo.h"

namespace platform {

QString fileVersion()
{
    return QStringLiteral(KORMID_FILE_VERSION);
}

} // namespace platform
