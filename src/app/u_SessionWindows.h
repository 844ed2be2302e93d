#pragma once

// Puts the login, password-change and notification windows into the main window's catalog.
void registerSessionWindows();
