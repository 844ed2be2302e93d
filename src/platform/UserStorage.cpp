/*
 * Opens the per-user settings inside the group "v1", so clearing removes that group's keys and
 * leaves other groups alone.
 */
#include "platform/UserStorage.h"

using namespace Qt::StringLiterals;

namespace platform {

std::unique_ptr<QSettings> userStorage()
{
    auto settings = std::make_unique<QSettings>(u"Nurv"_s, u"KormidClient"_s);
    settings->beginGroup(u"v1"_s);
    return settings;
}

void clearUserStorage()
{
    const auto settings = userStorage();
    settings->remove(QString());
    settings->sync();
}

} // namespace platform
