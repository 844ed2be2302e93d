#include "platform/UserStorage.h"

namespace platform {

std::unique_ptr<QSettings> userStorage()
{
    auto settings = std::make_unique<QSettings>(QStringLiteral("Nurv"), QStringLiteral("KormidClient"));
    settings->beginGroup(QStringLiteral("v1"));
    return settings;
}

void clearUserStorage()
{
    const auto settings = userStorage();
    settings->remove(QString());
    settings->sync();
}

} // namespace platform
