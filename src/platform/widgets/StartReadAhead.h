#pragma once

#include <thread>

namespace platform::widgets {

// Reads on a thread of its own, while the program makes its modules, what Qt reads from disk for
// the first windows: the system's fonts into Qt's font database (fontconfig's fifty-odd files of
// XML and the font list, 5-10 ms) and the image-format plugins, which the first icon read loads
// (the menu bar's own). The main window would otherwise read them on the user-interface thread
// before it is shown. Both serve any thread, one at a time: a text measured or an icon read
// meanwhile waits for the reading instead of reading again beside it.
// Made once the application object exists, ended before it goes.
class StartReadAhead {
public:
    StartReadAhead();
    ~StartReadAhead();
    StartReadAhead(const StartReadAhead&) = delete;
    StartReadAhead& operator=(const StartReadAhead&) = delete;

    // Waits for the reading, if it has not ended yet.
    void finish();

private:
    std::thread m_thread;
};

} // namespace platform::widgets
