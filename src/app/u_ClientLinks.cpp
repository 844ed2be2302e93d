/*
 * Splits the server's link list into addresses marked with their server, leaving out links of a
 * server that was not chosen at login.
 */
#include "app/u_ClientLinks.h"

#include <QStringList>

using namespace Qt::StringLiterals;

std::vector<TClientLink> parseClientLinks(const QString& list, bool privateChosen, bool publicChosen)
{
    std::vector<TClientLink> links;
    // Empty entries count: a ";;" gives a link with no address, which the download skips.
    for (const QString& entry : list.split(u';')) {
        // Counts kept links only, so an entry left out takes none of the three places.
        if (links.size() == MaxClientLinks)
            break;
        const QStringList parts = entry.split(u'=');
        if (parts.size() < 2)
            links.push_back({ entry, TLinkServer::None });
        else if (parts[0] == "private"_L1 && privateChosen)
            links.push_back({ parts[1], TLinkServer::Private });
        else if (parts[0] == "public"_L1 && publicChosen)
            links.push_back({ parts[1], TLinkServer::Public });
    }
    return links;
}
