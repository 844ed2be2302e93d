#pragma once

#include "app/ClientOnServer.h"
#include "app/u_WindowCatalog.h"
#include "app/u_frmMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSize>
#include <functional>
#include <memory>

// The main window at a size, over a client logged in to the substitute server with its code-list
// cache; the windows it opens are registered first. Its end clears the window catalogue.
struct MainWindowOnServer {
    MainWindowOnServer(const std::function<void()>& registerWindows, QSize size,
        const char* login = AppServerProcess::AdminLogin,
        const char* password = AppServerProcess::AdminPassword)
        : client({}, login, password)
    {
        registerWindows();
        main = std::make_unique<TfrmMain>();
        main->resize(size);
    }
    ~MainWindowOnServer()
    {
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TWindowCatalog::instance().clear();
    }
    ClientOnServer client;
    std::unique_ptr<TdmDictionary> cache = std::make_unique<TdmDictionary>(*client.app);
    std::unique_ptr<TfrmMain> main;
};
