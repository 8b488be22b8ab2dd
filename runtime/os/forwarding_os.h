// A back-end that hands every call to another one: the base of every wrapper that watches
// or changes a few calls of a machine (the window's, which presents the screen where the
// program looks for input; the runners', which mark the program's frames). A wrapper
// overrides the calls it cares about and calls the base for the rest, so a new call of Os is
// added here once.
#pragma once

#include "runtime/os/os.h"

namespace rt {

class ForwardingOs : public Os {
public:
    explicit ForwardingOs(Os& to) : to_(to) {}

    int open(const char* path, int flags, int mode) override { return to_.open(path, flags, mode); }
    int close(int fd) override { return to_.close(fd); }
    ssize_t read(int fd, void* buf, size_t count) override { return to_.read(fd, buf, count); }
    ssize_t write(int fd, const void* buf, size_t count) override { return to_.write(fd, buf, count); }
    off_t lseek(int fd, off_t offset, int whence) override { return to_.lseek(fd, offset, whence); }
    int ioctl(int fd, unsigned long request, void* arg) override { return to_.ioctl(fd, request, arg); }
    void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return to_.mmap(addr, length, prot, flags, fd, offset);
    }
    int munmap(void* addr, size_t length) override { return to_.munmap(addr, length); }
    pid_t spawn(const char* file, char* const argv[]) override { return to_.spawn(file, argv); }
    int access(const char* path, int mode) override { return to_.access(path, mode); }
    pid_t waitpid(pid_t pid, int* status, int options) override { return to_.waitpid(pid, status, options); }
    sighandler_t signal(int signum, sighandler_t handler) override { return to_.signal(signum, handler); }
    int sigaction(int signum, const struct sigaction* action, struct sigaction* old) override
    {
        return to_.sigaction(signum, action, old);
    }
    int sigprocmask(int how, const sigset_t* set, sigset_t* old) override { return to_.sigprocmask(how, set, old); }
    int raise(int signum) override { return to_.raise(signum); }
    int gettimeofday(timeval* tv) override { return to_.gettimeofday(tv); }
    struct tm* localtime(const time_t* t, struct tm* result) override { return to_.localtime(t, result); }

protected:
    Os& forwardedTo() const { return to_; }

private:
    Os& to_;
};

} // namespace rt
