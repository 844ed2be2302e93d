// The program's start to its login window shown, against a minimal Qt Widgets program that starts
// the same way, a main window and its dialog the login delay after it (target: within 1.2x); beside it, the
// start to the program's main window, which the login window follows by the login delay. Both are started as
// processes on an X server of the benchmark's own (Xvfb), alternately; a sample is the wall time from the
// start of the process to the X server mapping the window of the dialog's title, read from the server's own
// events, so the program is timed as it is shipped, with nothing added to it. Each program ends once its
// dialog is shown.
#include "Interleaved.h"

#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

const char* const LoginTitle = "Přihlášení do systému";

// An X server of the benchmark's own, and a connection that sees every top-level window mapped.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string displayFd = std::to_string(fds[1]);
        std::vector<std::string> args = { "Xvfb", "-displayfd", displayFd, "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", "-noreset" };
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            m_pid = 0;
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c;
        pollfd p { fds[0], POLLIN, 0 };
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        m_display = ":" + number;
        m_conn = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, screen->root, XCB_CW_EVENT_MASK, &mask);
        m_netWmName = atom("_NET_WM_NAME");
        m_ready = true;
    }

    ~XServer()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }

    // Waits for a top-level window of the title to be mapped; false when none is within the time.
    // The wall time the program's first window was mapped goes to firstMapped.
    bool awaitMapped(const std::string& title, int timeoutMs, double* firstMapped)
    {
        const double until = bench::nowMs(bench::Clock::Wall) + timeoutMs;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                const bool mapped = (e->response_type & ~0x80) == XCB_MAP_NOTIFY;
                const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
                free(e);
                if (mapped && *firstMapped < 0)
                    *firstMapped = bench::nowMs(bench::Clock::Wall);
                if (mapped && titleOf(window) == title)
                    return true;
            }
            const double left = until - bench::nowMs(bench::Clock::Wall);
            if (left <= 0 || xcb_connection_has_error(m_conn))
                return false;
            pollfd p { xcb_get_file_descriptor(m_conn), POLLIN, 0 };
            poll(&p, 1, int(left) + 1);
        }
    }

    // Drops the events of windows gone.
    void drain()
    {
        xcb_flush(m_conn);
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn))
            free(e);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    }

    std::string titleOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(m_conn,
            xcb_get_property(m_conn, 0, window, m_netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string title;
        if (r) {
            title.assign(static_cast<const char*>(xcb_get_property_value(r)),
                size_t(xcb_get_property_value_length(r)));
            free(r);
        }
        return title;
    }

    pid_t m_pid = 0;
    std::string m_display;
    xcb_connection_t* m_conn = nullptr;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    bool m_ready = false;
};

// Starts a program on the X server and waits for its dialog; the program is ended then. Returns
// false when the dialog was not shown. The time from the start to the program's first window
// (the client's main window) goes to `firstWindowMs`.
bool startToDialog(XServer& x, const QTemporaryDir& runtime, std::vector<std::string> args,
    const std::string& title, std::vector<double>* firstWindowMs = nullptr)
{
    std::vector<std::string> env = { "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
        "XDG_RUNTIME_DIR=" + runtime.path().toStdString(), "LANG=cs_CZ.UTF-8", "LC_ALL=cs_CZ.UTF-8" };
    for (const char* keep : { "HOME", "PATH", "LD_LIBRARY_PATH" }) {
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    x.drain();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = bench::nowMs(bench::Clock::Wall);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    double first = -1;
    const bool shown = x.awaitMapped(title, 20000, &first);
    if (firstWindowMs && first >= 0)
        firstWindowMs->push_back(first - start);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return shown;
}

void StartToLoginWindow(benchmark::State& state)
{
    XServer x;
    if (!x.ready())
        return state.SkipWithError("no X server (Xvfb) to start the programs on");
    const QTemporaryDir runtime; // the client's single-instance lock, away from the user's
    const std::vector<std::string> client = { KORMID_CLIENT_PATH };
    const std::vector<std::string> reference = { KORMID_START_DIALOG_PATH, LoginTitle };
    // The first starts fill the caches of the file system and of the fonts, for both.
    for (int i = 0; i < 2; ++i) {
        if (!startToDialog(x, runtime, client, LoginTitle)
            || !startToDialog(x, runtime, reference, LoginTitle))
            return state.SkipWithError("a program did not show its dialog");
    }
    bool failed = false;
    std::vector<double> mainWindowMs;
    bench::interleave(
        state, { bench::Target::TimeAtMost, 1.2 },
        [&] { failed |= !startToDialog(x, runtime, client, LoginTitle, &mainWindowMs); },
        [&] { failed |= !startToDialog(x, runtime, reference, LoginTitle); }, 1, bench::Clock::Wall);
    // The login window follows the main window by the login delay (100 ms) at least: the part of
    // the start before it is the main window's.
    state.counters["main_window_ms"] = bench::median(mainWindowMs);
    state.counters["main_window_ratio"] = bench::median(mainWindowMs) / state.counters["ref_ms"];
    if (failed)
        state.SkipWithError("a program did not show its dialog");
}
BENCHMARK(StartToLoginWindow)->Iterations(bench::samples(31))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

KORMID_BENCHMARK_MAIN();
