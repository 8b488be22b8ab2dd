// The simulated machine as the window runs it: every call goes to the machine, with two
// differences. The clock is the real one, so the program runs at its real speed and its
// frames per second are real. And the calls at which the run-time shows the screen or asks
// for input (a page change, the retrace wait, a colour-map change, the keyboard poll and the
// held-key map) tell the window, which shows the screen there at most once per display
// refresh. The mouse reads tell it through the mouse device.
#pragma once

#include <functional>

#include "runtime/os/sim/sim_os.h"

namespace toruswindow {

class PresentingOs final : public rt::Os {
public:
    explicit PresentingOs(rt::SimOs& machine) : machine_(machine) {}

    std::function<void()> onPresentingPoint;

    int open(const char* path, int flags, int mode) override { return machine_.open(path, flags, mode); }
    int close(int fd) override { return machine_.close(fd); }
    ssize_t read(int fd, void* buf, size_t count) override { return machine_.read(fd, buf, count); }
    ssize_t write(int fd, const void* buf, size_t count) override { return machine_.write(fd, buf, count); }
    off_t lseek(int fd, off_t offset, int whence) override { return machine_.lseek(fd, offset, whence); }
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return machine_.mmap(addr, length, prot, flags, fd, offset);
    }
    int munmap(void* addr, size_t length) override { return machine_.munmap(addr, length); }
    pid_t spawn(const char* file, char* const argv[]) override { return machine_.spawn(file, argv); }
    int access(const char* path, int mode) override { return machine_.access(path, mode); }
    pid_t waitpid(pid_t pid, int* status, int options) override { return machine_.waitpid(pid, status, options); }
    sighandler_t signal(int signum, sighandler_t handler) override { return machine_.signal(signum, handler); }
    int sigaction(int signum, const struct sigaction* action, struct sigaction* old) override
    {
        return machine_.sigaction(signum, action, old);
    }
    int sigprocmask(int how, const sigset_t* set, sigset_t* old) override { return machine_.sigprocmask(how, set, old); }
    int raise(int signum) override { return machine_.raise(signum); }
    int gettimeofday(timeval* tv) override;
    struct tm* localtime(const time_t* t, struct tm* result) override { return machine_.localtime(t, result); }

private:
    rt::SimOs& machine_;
};

} // namespace toruswindow
