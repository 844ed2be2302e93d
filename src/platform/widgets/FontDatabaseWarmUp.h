#pragma once

#include <thread>

namespace platform::widgets {

// Reads the system's fonts into Qt's font database (fontconfig's fifty-odd files of XML and the
// font list, 5-10 ms) on a thread of its own while the program makes its modules, so that the
// first window that measures a text finds them read; it would otherwise read them on the
// user-interface thread before the main window is made. Qt's font database serves any thread, one
// at a time: a text measured meanwhile waits for the reading instead of reading again beside it.
// Made once the application object exists, ended before it goes.
class FontDatabaseWarmUp {
public:
    FontDatabaseWarmUp();
    ~FontDatabaseWarmUp();
    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

    // Waits for the reading, if it has not ended yet.
    void finish();

private:
    std::thread m_thread;
};

} // namespace platform::widgets
