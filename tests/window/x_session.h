// A private X server (Debian's Xvfb) for the window tests, and what a person does at it:
// starting a program on it, real input through xdotool (XTest events), reading a window's
// pixels back and asking the window to close as a window manager does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace toruswindow::test {

// Whether a program is on PATH.
bool onPath(const std::string& program);

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }

    // Starts Xvfb with one screen of w x h; false with the reason.
    bool start(int w, int h, std::string& why);
    void stop();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A program started with DISPLAY set (or unset when `display` is empty), its output in files.
// `environment` changes the rest: "NAME=VALUE" sets NAME, a bare "NAME" takes it away.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    bool start(const std::vector<std::string>& argv, const std::string& display, const std::string& outFile,
               const std::string& errFile, const std::vector<std::string>& environment = {});
    // Waits for the end, at most `seconds`; the exit status, 128 + N for a death by signal N,
    // -1 if it is still running then.
    int wait(double seconds);
    bool running();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Opens `clients` connections to `display` together and closes them again; false if one is
// refused.
bool connectAndLeave(const std::string& display, int clients);

// xdotool with its arguments on `display`; its standard output.
std::string xdotool(const std::string& display, const std::string& args);

// The program's visible window, waited for at most `seconds`; 0 if none showed.
unsigned long findWindow(const std::string& display, pid_t pid, double seconds);
std::string windowTitle(const std::string& display, unsigned long window);

// Where the window is on the screen, and its size; false if it cannot be asked.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
bool windowGeometry(const std::string& display, unsigned long window, Geometry& geometry);

struct Grab {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;   // 0x00RRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};
bool grabWindow(const std::string& display, unsigned long window, Grab& grab);

// Sends WM_DELETE_WINDOW, what a window manager's close button does.
bool askToClose(const std::string& display, unsigned long window);

} // namespace toruswindow::test
