/*
 * Answers the run-time's system calls inside the process. open hands out numbers from its own
 * table, fds_; later calls on a number look it up there and go to a simulated device or to the
 * host descriptor behind it, and record notes the outcome with its errno. Signals other than
 * SIGCHLD stay in maps here: signal and sigaction fill them, deliver reads them and can break off
 * a read in progress through interrupted_. Children are real processes, so spawn, access, waitpid
 * and SIGCHLD go to the host. Time is a counter that moves when it is read or set.
 */
#include "runtime/os/sim/sim_os.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/os/linux_os.h"

namespace rt {

SimOs::SimOs() : terminal_(std::make_shared<SimTerminal>())
{
    // Both numbers share one terminal object, so input and captured output are the same whichever
    // of the two is used. A realFd of -1 says that no host descriptor stands behind them.
    fds_[0] = Descriptor{TerminalPath, terminal_, -1};
    fds_[1] = Descriptor{TerminalPath, terminal_, -1};
    // The call is synchronous: a console switch that signals the program runs its handler through
    // deliver before the ioctl or switchTo that caused it returns.
    terminal_->signalOwner = [this](int signum) { deliver(signum); };
}

SimOs::~SimOs()
{
    // Host descriptors the program left open are given back here; devices need nothing, since
    // their shared pointers go with the map.
    for (auto& [fd, d] : fds_)
        if (!d.device && d.realFd >= 0)
            ::close(d.realFd);
}

SimOs::Descriptor* SimOs::find(int fd)
{
    auto it = fds_.find(fd);
    return it == fds_.end() ? nullptr : &it->second;
}

// Passes the result through, so that a caller can note and return it in one statement. errno is
// read only for a negative result, so a failing caller must set it, or make the failed call, just
// before this.
long SimOs::record(SimCallKind kind, std::string_view path, unsigned long request, size_t count, long result)
{
    calls.add(kind, path, request, count, result, result < 0 ? errno : 0);
    return result;
}

void SimOs::addDevice(const std::string& path, std::shared_ptr<SimDevice> device)
{
    // A second device on the same path replaces the first for later opens. Descriptors already
    // open hold their own shared pointer and go on with the old one.
    devices_[path] = std::move(device);
}

// Stops later opens of the path; a descriptor already open keeps the device alive until it is
// closed.
void SimOs::removeDevice(const std::string& path) { devices_.erase(path); }

SimDevice* SimOs::device(const std::string& path)
{
    // The lookup does not use operator[], which would insert a null device for an unknown path,
    // and open would then find that entry and call through it.
    auto it = devices_.find(path);
    return it == devices_.end() ? nullptr : it->second.get();
}

int SimOs::open(const char* path, int flags, int mode)
{
    // The lowest free number is taken, as POSIX promises: with 0 and 1 on the terminal the first
    // open gives 2, and after close(0) the next one gives 0.
    int fd = 0;
    while (fds_.count(fd))
        ++fd;
    // Registered devices are looked up before anything else, by the exact path string, so that a
    // simulated "/dev/..." path is found before the prefix test below refuses it.
    auto dev = devices_.find(path);
    if (dev != devices_.end()) {
        // A device that refuses leaves the table unchanged, and the number stays free for the next
        // open.
        if (dev->second->open(flags) < 0)
            return static_cast<int>(record(SimCallKind::Open, path, 0, 0, -1));
        fds_[fd] = Descriptor{path, dev->second, -1};
        return static_cast<int>(record(SimCallKind::Open, path, 0, 0, fd));
    }
    // rfind from position 0 is a prefix test. Without it an unregistered path such as "/dev/fb0"
    // would reach the host's own device.
    if (std::string(path).rfind("/dev/", 0) == 0) {
        // The simulated machine has no other devices.
        errno = ENOENT;
        return static_cast<int>(record(SimCallKind::Open, path, 0, 0, -1));
    }
    int real = ::open(path, flags, mode);
    if (real < 0)
        return static_cast<int>(record(SimCallKind::Open, path, 0, 0, -1));
    // The program sees fd, not the kernel's number: the kernel may answer 7 while the program gets
    // 2. Host calls therefore have to use realFd.
    fds_[fd] = Descriptor{path, nullptr, real};
    return static_cast<int>(record(SimCallKind::Open, path, 0, 0, fd));
}

int SimOs::close(int fd)
{
    Descriptor* d = find(fd);
    if (!d) {
        errno = EBADF;
        return static_cast<int>(record(SimCallKind::Close, "", 0, 0, -1));
    }
    // The path is copied because d points into fds_, and the erase below destroys the entry before
    // the call is recorded.
    std::string path = d->path;
    if (d->device)
        d->device->close();
    else
        ::close(d->realFd);
    fds_.erase(fd);
    return static_cast<int>(record(SimCallKind::Close, path, 0, 0, 0));
}

ssize_t SimOs::read(int fd, void* buf, size_t count)
{
    Descriptor* d = find(fd);
    if (!d) {
        errno = EBADF;
        return record(SimCallKind::Read, "", 0, count, -1);
    }
    // Cleared before the read so that a signal delivered between calls does not count; from here
    // on only a deliver that happens during the read can set it.
    interrupted_ = false;
    ssize_t n = d->device ? d->device->read(buf, count) : ::read(d->realFd, buf, count);
    // Data wins over the signal: 5 bytes already read are returned as 5. A result of 0 becomes
    // EINTR, so that the program does not take the interruption for the end of input.
    if (interrupted_ && n <= 0) {
        errno = EINTR;
        n = -1;
    }
    return record(SimCallKind::Read, d->path, 0, count, n);
}

ssize_t SimOs::write(int fd, const void* buf, size_t count)
{
    Descriptor* d = find(fd);
    if (!d) {
        errno = EBADF;
        return record(SimCallKind::Write, "", 0, count, -1);
    }
    ssize_t n = d->device ? d->device->write(buf, count) : ::write(d->realFd, buf, count);
    return record(SimCallKind::Write, d->path, 0, count, n);
}

off_t SimOs::lseek(int fd, off_t offset, int whence)
{
    Descriptor* d = find(fd);
    if (!d) {
        errno = EBADF;
        return record(SimCallKind::Lseek, "", 0, 0, -1);
    }
    off_t r = d->device ? d->device->lseek(offset, whence) : ::lseek(d->realFd, offset, whence);
    return record(SimCallKind::Lseek, d->path, 0, 0, r);
}

int SimOs::ioctl(int fd, unsigned long request, void* arg)
{
    Descriptor* d = find(fd);
    if (!d) {
        errno = EBADF;
        return static_cast<int>(record(SimCallKind::Ioctl, "", request, 0, -1));
    }
    // Requests are answered by simulated devices alone; for a real file the host kernel is not
    // asked.
    if (!d->device) {
        errno = ENOTTY;
        return static_cast<int>(record(SimCallKind::Ioctl, d->path, request, 0, -1));
    }
    // The device's ioctl runs while the arguments are evaluated, so its errno is already set when
    // record reads it.
    return static_cast<int>(record(SimCallKind::Ioctl, d->path, request, 0, d->device->ioctl(request, arg)));
}

void* SimOs::mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    Descriptor* d = find(fd);
    if (!d) {
        errno = EBADF;
        record(SimCallKind::Mmap, "", 0, length, -1);
        return MAP_FAILED;
    }
    if (!d->device) {
        void* p = ::mmap(addr, length, prot, flags, d->realFd, offset);
        // The entry is what tells munmap that the address came from the kernel. Device mappings
        // get none.
        if (p != MAP_FAILED)
            realMappings_[p] = length;
        record(SimCallKind::Mmap, d->path, 0, length, p == MAP_FAILED ? -1 : 0);
        return p;
    }
    // The device decides where its memory lies: addr, prot and flags are not passed on.
    void* p = d->device->mmap(length, offset);
    record(SimCallKind::Mmap, d->path, 0, length, p == MAP_FAILED ? -1 : 0);
    return p;
}

int SimOs::munmap(void* addr, size_t length)
{
    // A mapping of a real file is the kernel's: it is given back to the kernel. Device
    // memory belongs to its device and stays where it is.
    auto real = realMappings_.find(addr);
    if (real == realMappings_.end())
        return 0;
    const int r = ::munmap(addr, length);
    if (r == 0) {
        // The kernel gives back whole pages; the rest of a longer mapping stays mapped.
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        // With pages of 4096 bytes a length of 5000 gives (5000 + 4095) / 4096 * 4096 = 8192, the
        // range the kernel really released.
        const size_t cut = (length + page - 1) / page * page;
        // Read before the erase, which ends the iterator's life.
        const size_t whole = real->second;
        realMappings_.erase(real);
        // The tail gets an entry of its own, or a later munmap of it would be taken for device
        // memory and do nothing. Of 12288 bytes with 8192 cut, 4096 stay listed at addr + 8192.
        if (cut < whole)
            realMappings_[static_cast<uint8_t*>(addr) + cut] = whole - cut;
    }
    return r;
}

// Children are real processes: the media player is a program on PATH.
pid_t SimOs::spawn(const char* file, char* const argv[])
{
    // file stands for argv[0], so the loop starts at 1; argv must hold at least that first entry
    // and end with a null. The file "aplay" with arguments "-q" and "x.wav" gives "aplay -q
    // x.wav".
    std::string line = file;
    for (int i = 1; argv[i]; ++i)
        line += std::string(" ") + argv[i];
    spawned.push_back(line);
    pid_t pid = linuxOs().spawn(file, argv);
    record(SimCallKind::Spawn, file, 0, 0, pid);
    return pid;
}

// The programs a child may run are the real ones, so the real file system answers.
int SimOs::access(const char* path, int mode) { return ::access(path, mode); }

// spawn returns the kernel's process numbers, so the kernel has to be asked about them.
pid_t SimOs::waitpid(pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); }
// Ended children are real processes, so their collector is really installed.
sighandler_t SimOs::signal(int signum, sighandler_t handler)
{
    if (signum == SIGCHLD)
        return ::signal(signum, handler);
    auto it = handlers.find(signum);
    // A signal without an entry reports SIG_DFL, the state a process starts with, so a caller can
    // save the answer and put it back later.
    sighandler_t old = it == handlers.end() ? SIG_DFL : it->second;
    handlers[signum] = handler;
    handlerFlags[signum] = SA_RESTART;   // glibc's signal() restarts interrupted calls
    return old;
}

int SimOs::sigaction(int signum, const struct sigaction* action, struct sigaction* old)
{
    if (signum == SIGCHLD)
        return ::sigaction(signum, action, old);
    // The old state is copied out before action is stored; the other way round the caller would
    // get its own new handler back. With a null action the call only asks.
    if (old) {
        *old = {};
        auto it = handlers.find(signum);
        old->sa_handler = it == handlers.end() ? SIG_DFL : it->second;
        // The mask has its own lookup because signal() stores a handler without one; the mask then
        // stays empty.
        auto mask = handlerMasks.find(signum);
        if (mask != handlerMasks.end())
            old->sa_mask = mask->second;
    }
    // count comes first because operator[] alone would add an entry to the map during a mere
    // query.
    if (old)
        old->sa_flags = handlerFlags.count(signum) ? handlerFlags[signum] : 0;
    if (action) {
        handlers[signum] = action->sa_handler;
        handlerMasks[signum] = action->sa_mask;
        handlerFlags[signum] = action->sa_flags;
    }
    return 0;
}

void SimOs::deliver(int signum)
{
    // Noted before the handler is looked up, so that ignored and unhandled signals are listed too.
    delivered.push_back(signum);
    auto it = handlers.find(signum);
    if (it == handlers.end() || it->second == SIG_DFL || it->second == SIG_IGN)
        return;
    // A handler put straight into the public map has no flags entry and counts as one without
    // SA_RESTART, so it interrupts.
    auto flags = handlerFlags.find(signum);
    if (flags == handlerFlags.end() || !(flags->second & SA_RESTART))
        interrupted_ = true;
    it->second(signum);
}

int SimOs::sigprocmask(int how, const sigset_t* set, sigset_t* old)
{
    // Copied before any change, so that the caller can restore this mask later with SIG_SETMASK.
    if (old)
        *old = blocked;
    if (!set)
        return 0;
    for (int sig = 1; sig < NSIG; ++sig) {
        // SIG_SETMASK has to visit every signal, since those absent from set must be cleared; the
        // other two touch the members of set alone. With 2 blocked and a set holding 15, SIG_BLOCK
        // leaves 2 and 15, SIG_SETMASK leaves 15, and SIG_UNBLOCK leaves 2.
        if (how == SIG_SETMASK || sigismember(set, sig) == 1) {
            bool on = how == SIG_UNBLOCK ? false : how == SIG_BLOCK ? true : sigismember(set, sig) == 1;
            (void)(on ? sigaddset(&blocked, sig) : sigdelset(&blocked, sig));
        }
    }
    return 0;
}

int SimOs::raise(int signum)
{
    // Neither the host process nor an installed handler gets the signal. It is listed before
    // onRaise runs, so the hook already finds it in raised.
    raised.push_back(signum);
    if (onRaise)
        onRaise(signum);
    return 0;
}

int SimOs::gettimeofday(timeval* tv)
{
    // The caller gets the time before the step. From the initial clock with autoAdvanceUs at 1,
    // the first reading gives 1700000000 s and 0 us, the second the same second and 1 us.
    tv->tv_sec = static_cast<time_t>(clockUs_ / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(clockUs_ % 1000000);
    clockUs_ += autoAdvanceUs;
    return 0;
}

// The simulated machine keeps universal time, so results do not depend on the host's zone.
struct tm* SimOs::localtime(const time_t* t, struct tm* result) { return ::gmtime_r(t, result); }

} // namespace rt
