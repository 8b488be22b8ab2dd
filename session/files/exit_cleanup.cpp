#include "session/files/exit_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/os/ending_signals.h"

namespace outfiles {

namespace {

// Written before its slot is marked in use and unmarked before it is written again, so a
// handler that interrupts either sees a whole path or none.
struct Slot {
    char path[4096];
    Leftover kind;
    volatile sig_atomic_t used;
};
std::array<Slot, 32> slots;
int inUse = 0;

struct Saved {
    int signal;
    struct sigaction action;
};
std::vector<Saved> saved;   // the actions replaced, put back when the last path goes
bool atExitSet = false;

// Removes what the folder at `path` holds, files and empty folders, then the folder itself,
// with system calls only (no allocation, no stdio), as a signal handler may. The folder is
// read anew after each pass, since removing entries while reading may skip some.
void removeTree(const char* path)
{
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir >= 0) {
        alignas(dirent64) char buf[4096];
        for (bool removed = true; removed;) {
            removed = false;
            (void)lseek(dir, 0, SEEK_SET);
            for (ssize_t n; (n = getdents64(dir, buf, sizeof buf)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const dirent64*>(buf + at);
                    at += e->d_reclen;
                    const char* name = e->d_name;
                    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                        continue;
                    if (unlinkat(dir, name, 0) == 0 || unlinkat(dir, name, AT_REMOVEDIR) == 0)
                        removed = true;
                }
            }
        }
        (void)close(dir);
    }
    (void)rmdir(path);
}

void removeAll()
{
    for (Leftover kind : {Leftover::File, Leftover::Tree, Leftover::Folder})
        for (Slot& s : slots)
            if (s.used && s.kind == kind) {
                s.used = 0;
                if (kind == Leftover::File)
                    (void)unlink(s.path);
                else if (kind == Leftover::Tree)
                    removeTree(s.path);
                else
                    (void)rmdir(s.path);
            }
}

void removeAndDie(int sig)
{
    removeAll();
    // Blocked while the handler runs, the signal comes again with its default action as soon
    // as it returns.
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

void nothing(int) {}

void arm()
{
    if (!atExitSet)
        atExitSet = std::atexit(removeAll) == 0;
    for (int sig : rt::allEndingSignals()) {
        struct sigaction found{};
        if (sigaction(sig, nullptr, &found) != 0 || (found.sa_flags & SA_SIGINFO) || found.sa_handler != SIG_DFL)
            continue;
        struct sigaction a{};
        a.sa_handler = removeAndDie;
        sigfillset(&a.sa_mask);   // a second signal cannot cut the removal short
        if (sigaction(sig, &a, nullptr) == 0)
            saved.push_back(Saved{sig, found});
    }
}

// Puts back what was replaced, where the handler is still this one: a signal set otherwise
// since (ignored, say) stays as it was set.
void disarm()
{
    for (const Saved& s : saved) {
        struct sigaction now{};
        if (sigaction(s.signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == removeAndDie)
            (void)sigaction(s.signal, &s.action, nullptr);
    }
    saved.clear();
}

} // namespace

int remember(const std::string& path, Leftover kind)
{
    if (path.size() >= sizeof slots[0].path)
        return -1;
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.used)
            continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.kind = kind;
        if (inUse++ == 0)
            arm();
        s.used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void forget(int place)
{
    if (place < 0 || place >= static_cast<int>(slots.size()) || !slots[place].used)
        return;
    slots[place].used = 0;
    if (--inUse == 0)
        disarm();
}

void failWritesToClosedPipes()
{
    struct sigaction found{};
    if (sigaction(SIGPIPE, nullptr, &found) != 0 || found.sa_handler == SIG_IGN)
        return;
    struct sigaction a{};
    a.sa_handler = nothing;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    (void)sigaction(SIGPIPE, &a, nullptr);
}

} // namespace outfiles
