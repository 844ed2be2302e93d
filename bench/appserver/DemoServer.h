#pragma once

#include "Calls.h"
#include "appserver/demo/DemoData.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/AppServer.h"

#include <QTemporaryDir>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

// The substitute server over a fresh demo database in a temporary folder, with one administrator
// account and `readers` plain accounts of the same password (readerLogin(1) …); a benchmark grows
// the data through `storage` before it calls start().
struct DemoServer {
    QTemporaryDir dir;
    appserver::ServerConfig config;
    std::unique_ptr<appserver::Storage> storage;
    std::unique_ptr<appserver::AppServer> server;
    int port = 0;

    DemoServer(const char* adminPassword, int passwordIterations, int readers = 0)
    {
        config.passwordIterations = passwordIterations;
        config.accounts = { { u"admin"_s, QString::fromLatin1(adminPassword) } };
        for (int i = 1; i <= readers; ++i)
            config.accounts.push_back(
                { QString::fromStdString(readerLogin(i)), QString::fromLatin1(adminPassword) });
        storage = std::make_unique<appserver::Storage>(dir.filePath(u"bench.sqlite"_s));
        appserver::fillDemoData(*storage, config);
    }

    static std::string readerLogin(int i) { return "reader" + std::to_string(i); }

    // Serves on a free loopback port.
    void start()
    {
        server = std::make_unique<appserver::AppServer>(config, *storage);
        bench::refuseNamedMethod(*server);
        port = server->bind(u"127.0.0.1"_s, 0);
        server->start();
    }
};
