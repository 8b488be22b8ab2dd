// The platform seam: every system call of the run-time goes through Os.
// LinuxOs passes each call to the kernel; SimOs is the simulated machine.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sys/time.h>
#include <sys/types.h>

namespace rt {

// Calls follow the kernel's conventions: -1 and errno on failure.
class Os {
public:
    virtual ~Os() = default;

    virtual int open(const char* path, int flags, int mode = 0) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void* buf, size_t count) = 0;
    virtual ssize_t write(int fd, const void* buf, size_t count) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // Returns MAP_FAILED on failure, as the kernel does.
    virtual void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* addr, size_t length) = 0;

    // Starts a child that runs `file` (searched on PATH) with `argv`, standard output and
    // error on the null device. Returns the child's pid, or -1.
    virtual pid_t spawn(const char* file, char* const argv[]) = 0;
    // Whether the calling user may use `path` as `mode` asks (X_OK: run it), as access(2).
    virtual int access(const char* path, int mode) = 0;
    virtual pid_t waitpid(pid_t pid, int* status, int options) = 0;
    virtual sighandler_t signal(int signum, sighandler_t handler) = 0;
    // Installs `action` for `signum` when it is not null, and gives the action it replaces in
    // `old` when that is not null.
    virtual int sigaction(int signum, const struct sigaction* action, struct sigaction* old) = 0;
    // Changes the set of signals this process blocks (SIG_BLOCK, SIG_UNBLOCK, SIG_SETMASK).
    virtual int sigprocmask(int how, const sigset_t* set, sigset_t* old) = 0;
    // Sends signal `signum` to this process.
    virtual int raise(int signum) = 0;

    virtual int gettimeofday(timeval* tv) = 0;
    virtual struct tm* localtime(const time_t* t, struct tm* result) = 0;
};

// The back-end chosen at start-up. LinuxOs unless a test or the headless runner installs another.
Os& os();
void setOs(Os* backend);

} // namespace rt
