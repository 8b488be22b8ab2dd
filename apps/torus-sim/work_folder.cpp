#include "apps/torus-sim/work_folder.h"

#include <cerrno>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "apps/make-texture/bmp_file.h"
#include "apps/make-texture/default_texture.h"

namespace torussim {

namespace fs = std::filesystem;

namespace {

constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler removes, written before it is armed. The folder holds only the texture:
// the program writes no files, and unlink and rmdir are safe in a signal handler where a
// walk over the folder is not.
char folderPath[4096];
char texturePath[4096 + 16];
volatile sig_atomic_t armed = 0;
struct sigaction previous[std::size(CleanedSignals)];

void removeAndDie(int sig)
{
    if (armed) {
        armed = 0;
        (void)unlink(texturePath);
        (void)rmdir(folderPath);
    }
    // Blocked while the handler runs, the signal comes again with its default action as soon
    // as it returns: the exit status is the signal's own.
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

void arm()
{
    for (size_t i = 0; i < std::size(CleanedSignals); ++i) {
        struct sigaction a {};
        a.sa_handler = removeAndDie;
        sigemptyset(&a.sa_mask);
        (void)sigaction(CleanedSignals[i], nullptr, &previous[i]);
        // A signal the caller ignores (a background job's SIGINT) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            (void)sigaction(CleanedSignals[i], &a, nullptr);
    }
    armed = 1;
}

void disarm()
{
    armed = 0;
    for (size_t i = 0; i < std::size(CleanedSignals); ++i)
        (void)sigaction(CleanedSignals[i], &previous[i], nullptr);
}

} // namespace

bool WorkFolder::make(std::string& why)
{
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
        const char* named = std::getenv("TMPDIR");
        why = "no folder for temporary files";
        if (named)
            why += std::string(" (TMPDIR is ") + named + ")";
        why += ": " + ec.message();
        return false;
    }
    std::string pattern = (tmp / "torus-sim-XXXXXX").string();
    if (pattern.size() >= sizeof folderPath) {
        why = "the folder for temporary files has too long a name: " + tmp.string();
        return false;
    }
    std::memcpy(folderPath, pattern.c_str(), pattern.size() + 1);
    if (!mkdtemp(folderPath)) {
        why = "cannot make a working folder in " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = folderPath;
    std::string texture = this->texture().string();
    std::memcpy(texturePath, texture.c_str(), texture.size() + 1);
    arm();
    return true;
}

WorkFolder::~WorkFolder()
{
    if (path_.empty())
        return;
    disarm();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool WorkFolder::makeWithTexture(bool given, const std::string& texture, bool none, std::string& why)
{
    if (!make(why))
        return false;
    if (given) {
        std::ofstream f(this->texture(), std::ios::binary);
        f << texture;
        f.close();
        if (f.fail()) {
            why = "cannot write the texture into the working folder " + path_.string();
            return false;
        }
        return true;
    }
    return none || texture::writeBmp(this->texture().string(), texture::makeDefaultTexture(), why);
}

} // namespace torussim
