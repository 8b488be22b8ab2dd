// The real back-end: every call goes straight to the kernel.
#pragma once

#include "runtime/os/os.h"

namespace rt {

// Holds no data of its own, so the one instance from linuxOs() can serve every caller.
class LinuxOs final : public Os {
public:
    // The default mode belongs to Os::open, so a call made through a LinuxOs must pass all three
    // arguments.
    int open(const char* path, int flags, int mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buf, size_t count) override;
    ssize_t write(int fd, const void* buf, size_t count) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* addr, size_t length) override;
    // A file that cannot be run still gives a pid: the child then exits with status 127, which
    // waitpid reports.
    pid_t spawn(const char* file, char* const argv[]) override;
    int access(const char* path, int mode) override;
    pid_t waitpid(pid_t pid, int* status, int options) override;
    sighandler_t signal(int signum, sighandler_t handler) override;
    int sigaction(int signum, const struct sigaction* action, struct sigaction* old) override;
    int sigprocmask(int how, const sigset_t* set, sigset_t* old) override;
    int raise(int signum) override;
    int gettimeofday(timeval* tv) override;
    struct tm* localtime(const time_t* t, struct tm* result) override;
};

LinuxOs& linuxOs();

} // namespace rt
