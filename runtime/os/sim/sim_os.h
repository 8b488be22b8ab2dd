// The simulated machine: in process and deterministic. Descriptors 0 and 1 are the terminal;
// paths registered with addDevice ("/dev/fb0", "/dev/input/mice", ...) open simulated devices;
// every other path passes through to the real file system. The clock is virtual.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/os/os.h"
#include "runtime/os/sim/call_record.h"
#include "runtime/os/sim/sim_device.h"
#include "runtime/os/sim/sim_terminal.h"

namespace rt {

class SimOs final : public Os {
public:
    // The path descriptors 0 and 1 stand for in the call record.
    static constexpr const char* TerminalPath = "/dev/tty";

    SimOs();
    ~SimOs() override;

    int open(const char* path, int flags, int mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buf, size_t count) override;
    ssize_t write(int fd, const void* buf, size_t count) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* addr, size_t length) override;
    pid_t spawn(const char* file, char* const argv[]) override;
    int access(const char* path, int mode) override;
    pid_t waitpid(pid_t pid, int* status, int options) override;
    sighandler_t signal(int signum, sighandler_t handler) override;
    int sigaction(int signum, const struct sigaction* action, struct sigaction* old) override;
    int sigprocmask(int how, const sigset_t* set, sigset_t* old) override;
    int raise(int signum) override;
    int gettimeofday(timeval* tv) override;
    struct tm* localtime(const time_t* t, struct tm* result) override;

    // Machine set-up.
    void addDevice(const std::string& path, std::shared_ptr<SimDevice> device);
    void removeDevice(const std::string& path);
    SimDevice* device(const std::string& path);
    SimTerminal& terminal() { return *terminal_; }
    void advanceClock(int64_t microseconds) { clockUs_ += microseconds; }
    void setClock(int64_t microsecondsSinceEpoch) { clockUs_ = microsecondsSinceEpoch; }
    int64_t clock() const { return clockUs_; }
    // Microseconds the clock moves on after every reading, so that a busy wait on the
    // virtual clock ends; 0 keeps it still.
    int64_t autoAdvanceUs = 0;

    // What the run-time asked of the machine, in order: the last calls, up to a bound.
    SimCallRecord calls;
    std::vector<std::string> spawned;   // file and arguments of every spawn, space-joined
    // Handlers the run-time installed for signals other than SIGCHLD: kept here, not given
    // to the host process, so a test can deliver a signal by calling the handler.
    std::map<int, sighandler_t> handlers;
    std::map<int, sigset_t> handlerMasks;   // what each handler installed with sigaction blocks
    std::map<int, int> handlerFlags;        // and its flags (SA_RESTART, ...)
    sigset_t blocked{};                     // the signal mask, kept here as well
    std::vector<int> raised;   // signals the run-time sent to itself
    // Sends `signum` to the program as the kernel does (the terminal's console switches do):
    // its handler runs at once, and a read it interrupts without SA_RESTART that has no data
    // fails with EINTR. Without a handler nothing runs; the signal is still recorded.
    void deliver(int signum);
    std::vector<int> delivered;
    // Runs inside raise, where the real signal would take effect (a stop, say); a test looks
    // at the machine from here.
    std::function<void(int)> onRaise;

private:
    struct Descriptor {
        std::string path;
        std::shared_ptr<SimDevice> device;   // null for a real file
        int realFd = -1;
    };
    Descriptor* find(int fd);
    long record(SimCallKind kind, std::string_view path, unsigned long request, size_t count, long result);

    std::shared_ptr<SimTerminal> terminal_;
    std::map<std::string, std::shared_ptr<SimDevice>> devices_;
    std::map<int, Descriptor> fds_;
    std::map<void*, size_t> realMappings_;   // mappings of real files, given back by munmap
    int64_t clockUs_ = 1700000000LL * 1000000;   // a fixed, ordinary date
    bool interrupted_ = false;   // a handler without SA_RESTART ran during the current call
};

} // namespace rt
