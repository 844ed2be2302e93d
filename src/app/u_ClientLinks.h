#pragma once

#include <QString>
#include <vector>

// The download links of a rejected client version: the second line of the server's message.
enum class TLinkServer { None, Private, Public };

struct TClientLink {
    QString address;
    TLinkServer server = TLinkServer::None; // which server's link it is; None for a bare one
};

inline constexpr int MaxClientLinks = 3;

// Entries are separated by ";"; an entry is a bare address or "private=" / "public=" and an
// address, taken only when that server was chosen at login. At most three links are kept.
std::vector<TClientLink> parseClientLinks(const QString& list, bool privateChosen, bool publicChosen);
