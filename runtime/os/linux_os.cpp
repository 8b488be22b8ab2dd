/*
 * Hands the run-time's system calls to the C library and decides which back-end the run-time talks
 * to. Most methods forward their arguments and return value unchanged, leaving errno as the call
 * set it. spawn is the exception: it puts a fork, a redirection and an exec together. Callers
 * reach a back-end through os(), which falls back to the one LinuxOs instance while setOs has
 * installed nothing.
 */
#include "runtime/os/linux_os.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/close_range.h>

namespace rt {

int LinuxOs::open(const char* path, int flags, int mode) { return ::open(path, flags, mode); }
int LinuxOs::close(int fd) { return ::close(fd); }
ssize_t LinuxOs::read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t LinuxOs::write(int fd, const void* buf, size_t count) { return ::write(fd, buf, count); }
off_t LinuxOs::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int LinuxOs::ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

void* LinuxOs::mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return ::mmap(addr, length, prot, flags, fd, offset);
}

int LinuxOs::munmap(void* addr, size_t length) { return ::munmap(addr, length); }

pid_t LinuxOs::spawn(const char* file, char* const argv[])
{
    // fork gives 0 in the child, so all that follows the next test runs in the child and must end
    // in execvp or _exit.
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;   // parent (or -1)
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // The child keeps only the terminal and the null device: the framebuffer, the input
    // devices and the open files of the run-time are closed when the player starts.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // Without close_range each descriptor is marked in turn. An unlimited or very large limit
        // is cut to 65536 to bound the loop.
        rlimit limit{};
        int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                       ? static_cast<int>(limit.rlim_cur) : 65536;
        for (int fd = 3; fd < last; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execvp(file, argv);
    ::_exit(127);
}

int LinuxOs::access(const char* path, int mode) { return ::access(path, mode); }
pid_t LinuxOs::waitpid(pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); }
sighandler_t LinuxOs::signal(int signum, sighandler_t handler) { return ::signal(signum, handler); }
int LinuxOs::sigaction(int signum, const struct sigaction* action, struct sigaction* old)
{
    return ::sigaction(signum, action, old);
}
int LinuxOs::sigprocmask(int how, const sigset_t* set, sigset_t* old) { return ::sigprocmask(how, set, old); }
int LinuxOs::raise(int signum) { return ::raise(signum); }
int LinuxOs::gettimeofday(timeval* tv) { return ::gettimeofday(tv, nullptr); }
struct tm* LinuxOs::localtime(const time_t* t, struct tm* result) { return ::localtime_r(t, result); }

LinuxOs& linuxOs()
{
    static LinuxOs instance;
    return instance;
}

namespace {
// Null means the LinuxOs instance.
Os* current = nullptr;
}

Os& os() { return current ? *current : linuxOs(); }
// The pointer is kept, not owned, so the back-end must outlive its use; null goes back to LinuxOs.
void setOs(Os* backend) { current = backend; }

} // namespace rt
