#include "economy/u_EconomyWindows.h"

#include "app/u_WindowCatalog.h"
#include "economy/u_dmQueue.h"

void registerEconomyWindows()
{
    auto& queue = TWindowCatalog::instance().importQueue;
    queue.start = [] {
        if (dmQueue)
            dmQueue->Start();
    };
    queue.stop = [] {
        if (dmQueue)
            dmQueue->Stop();
    };
}
