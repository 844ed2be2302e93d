#pragma once

#include "Calls.h"
#include "appserver/demo/DemoData.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/AppServer.h"

#include <QTemporaryDir>
#include <memory>

using namespace Qt::StringLiterals;

// The substitute server over a fresh demo database in a temporary folder, with one administrator
// account; a benchmark grows the data through `storage` before it calls start().
struct DemoServer {
    QTemporaryDir dir;
    appserver::ServerConfig config;
    std::unique_ptr<appserver::Storage> storage;
    std::unique_ptr<appserver::AppServer> server;
    int port = 0;

    DemoServer(const char* adminPassword, int passwordIterations)
    {
        config.passwordIterations = passwordIterations;
        config.accounts = { { u"admin"_s, QString::fromLatin1(adminPassword) } };
        storage = std::make_unique<appserver::Storage>(dir.filePath(u"bench.sqlite"_s));
        appserver::fillDemoData(*storage, config);
    }

    // Serves on a free loopback port.
    void start()
    {
        server = std::make_unique<appserver::AppServer>(config, *storage);
        bench::refuseNamedMethod(*server);
        port = server->bind(u"127.0.0.1"_s, 0);
        server->start();
    }
};
