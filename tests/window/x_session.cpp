/*
 * Runs a throwaway Xvfb, starts the program under test on it, and drives and observes its window,
 * partly through the xdotool command and partly through short-lived Xlib connections. A test
 * brings the server up first, since its display string is what every window helper and the
 * program's environment take. The program's pid then leads findWindow to a window id, which the
 * title, grab, geometry and close helpers use. Both kinds of child process go through one spawn
 * helper with a rebuilt environment, and their owning objects end and reap them on destruction.
 */
#include "tests/window/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace toruswindow::test {

namespace {

using Clock = std::chrono::steady_clock;

// The display to use, and under the sanitizers no leak report at the end: SDL's libraries
// (D-Bus, the X11 libraries it loads and unloads again) keep blocks to the end of the
// process. Every other check of the sanitizers stays on.
std::vector<std::string> environmentWith(const std::string& display, const std::vector<std::string>& changes = {})
{
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    // The names that `changes` sets or takes away, and DISPLAY, which `display` gives.
    auto changed = [&](const char* entry) {
        // WAYLAND_DISPLAY is dropped along with DISPLAY, so a child inherits neither; it gets a
        // Wayland display only if `changes` sets one.
        if (std::strncmp(entry, "DISPLAY=", 8) == 0 || std::strncmp(entry, "WAYLAND_DISPLAY=", 16) == 0)
            return true;
        for (const std::string& c : changes) {
            const std::string name = c.substr(0, c.find('='));
            // The '=' check makes the match cover the whole name: a change to "FOO" leaves
            // "FOOBAR=1" alone. Equal prefixes mean the entry is at least that long, so the index
            // stays within the string or on its terminator.
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
                return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        // Options already set by the caller are kept; the addition goes last because a later
        // option overrides an earlier one.
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asan = std::string(*e) + ":detect_leaks=0";
        else if (!changed(*e))
            env.push_back(*e);
    }
    env.push_back(asan);
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    // A bare name has done its work in the filter above and adds nothing here.
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos)
            env.push_back(c);
    return env;
}

// Starts argv[0], looked up on PATH, and gives its pid, or -1 if it could not be started. A
// negative descriptor leaves that stream as inherited from this process.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd, int errFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    // These arrays only borrow the characters of `argv` and `env`, so both must stay unchanged
    // until the spawn call returns. The call finds the end of each array by its null pointer.
    std::vector<char*> a, e;
    for (const std::string& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An exit with 3 gives 3; a death by SIGKILL (9) gives 137.
int decode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1; }

} // namespace

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    size_t start = 0;
    // With "/bin:/usr/bin" (13 characters) the first round ends at 4 and the next starts at 5; its
    // end is 13, so start becomes 14 and the loop stops.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool XServer::start(int w, int h, std::string& why)
{
    int fds[2];
    if (pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    // -displayfd: the server picks a free display and writes its number when it is ready.
    // -noreset: by default the server starts afresh whenever its last client leaves and
    // refuses whoever connects meanwhile; the tests' clients (xdotool for every look and every
    // input, the program itself) come and go all the time.
    const std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0",
                                           std::to_string(w) + "x" + std::to_string(h) + "x24", "-nolisten", "tcp"};
    const int devnull = open("/dev/null", O_WRONLY);
    // The child can write to the descriptor number named in its arguments because pipe() leaves
    // descriptors open across exec. The empty display keeps DISPLAY out of the server's own
    // environment.
    pid_ = spawn(argv, environmentWith(""), devnull, devnull);
    close(devnull);
    // This must come before the read: while the parent holds a write end, a server that dies early
    // would never produce end of file and the loop below would block for good.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // Stopping here also reaps a server that was spawned but ended without reporting a display.
    if (pid_ < 0 || number.empty()) {
        why = "Xvfb did not start";
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XServer::stop()
{
    // Clearing the pid makes a second call harmless, as when the destructor follows a failed
    // start. The blocking waitpid means the server is gone on return.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int st;
        waitpid(pid_, &st, 0);
    }
    pid_ = -1;
}

Program::~Program()
{
    // Asking first reaps a program that has already ended, so the signal cannot reach a pid the
    // system has since given to another process.
    if (running()) {
        kill(pid_, SIGKILL);
        wait(5);
    }
}

bool Program::start(const std::vector<std::string>& argv, const std::string& display, const std::string& outFile,
                    const std::string& errFile, const std::vector<std::string>& environment)
{
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = spawn(argv, environmentWith(display, environment), out, err);
    // The child has its own duplicates, so the parent's copies can go at once.
    close(out);
    close(err);
    return pid_ > 0;
}

bool Program::running()
{
    // A status of 0 or more means the process was already reaped, and its pid must not be waited
    // for again.
    if (pid_ <= 0 || status_ >= 0)
        return false;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = decode(st);
        return false;
    }
    return true;
}

int Program::wait(double seconds)
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    // The loop relies on running() to store the status. It is asked before the clock, so even a
    // wait of 0 seconds notices a program that has ended.
    while (running() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return status_;
}

bool connectAndLeave(const std::string& display, int clients)
{
    std::vector<Display*> open;
    for (int i = 0; i < clients; ++i)
        open.push_back(XOpenDisplay(display.c_str()));
    bool all = true;
    // Closing starts only after all attempts, so the connections exist at the same time. A refused
    // one does not cut the loop short, and the others are still closed.
    for (Display* d : open) {
        all = all && d;
        if (d)
            XCloseDisplay(d);
    }
    return all;
}

std::string xdotool(const std::string& display, const std::string& args)
{
    // `args` becomes part of a shell command line, so the shell splits it into words and callers
    // must quote accordingly. A failing xdotool shows only through what it left on standard
    // output.
    const std::string cmd = "DISPLAY=" + display + " xdotool " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "";
    std::string out;
    char buf[1024];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

unsigned long findWindow(const std::string& display, pid_t pid, double seconds)
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        const std::string found = xdotool(display, "search --onlyvisible --pid " + std::to_string(pid));
        // Conversion stops at the first newline, so of "4194305\n4194310\n" the first id is taken;
        // empty output gives 0 and leads to another try. The search runs at least once, whatever
        // `seconds` is.
        const unsigned long w = std::strtoul(found.c_str(), nullptr, 10);
        if (w != 0)
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    return 0;
}

std::string windowTitle(const std::string& display, unsigned long window)
{
    std::string t = xdotool(display, "getwindowname " + std::to_string(window));
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    return t;
}

// A window changing size under a grab fails the request: the grab is then tried again, and
// the error must not end the test (Xlib's own handler exits).
int ignoreError(Display*, XErrorEvent*) { return 0; }

bool grabWindow(const std::string& display, unsigned long window, Grab& grab)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    // The handler is process-wide and stays installed after the connection closes.
    XSetErrorHandler(ignoreError);
    XWindowAttributes a{};
    bool ok = XGetWindowAttributes(d, window, &a) != 0;
    // If the window shrinks after its size was read, the rectangle no longer fits and the request
    // yields null. `grab` is then left untouched.
    XImage* image = ok ? XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap) : nullptr;
    if (image) {
        grab.width = a.width;
        grab.height = a.height;
        grab.rgb.assign(size_t(a.width) * a.height, 0);
        // Pixels are stored row by row, matching Grab::at: in a window 640 wide, (5, 2) lands at
        // 1285. The mask clears everything above the 24 colour bits.
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                grab.rgb[size_t(y) * a.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return image != nullptr;
}

bool windowGeometry(const std::string& display, unsigned long window, Geometry& g)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    XSetErrorHandler(ignoreError);
    XWindowAttributes a{};
    Window child = 0;
    // The window's own origin is translated to the root because the attributes give a position
    // relative to the parent, which may be a window manager's frame. If the attributes cannot be
    // read, the translation is skipped and the size becomes 0 x 0.
    const bool ok = XGetWindowAttributes(d, window, &a) != 0 &&
                    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child) != 0;
    g.width = a.width;
    g.height = a.height;
    XCloseDisplay(d);
    return ok;
}

bool askToClose(const std::string& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. Success says
    // only that the request was sent; whether the program ends is seen through Program::wait.
    const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
    XFlush(d);
    XCloseDisplay(d);
    return sent;
}

} // namespace toruswindow::test
