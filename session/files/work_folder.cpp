/*
 * Makes a uniquely named temporary folder, fills it with the given files and removes it in the
 * destructor. The folder is also entered in the exit cleanup, which covers endings where the
 * destructor does not run. make must succeed before put, which writes below path_.
 */
#include "session/files/work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "session/files/exit_cleanup.h"

namespace torussim {

namespace fs = std::filesystem;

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
    std::string pattern = (tmp / (prefix_ + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X characters, so pattern holds the real path
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        why = "cannot make a working folder in " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    // Set before the entry is made, so the destructor removes the folder even if remember fails.
    path_ = pattern;
    // Whatever the program writes there goes with it.
    entry_ = outfiles::remember(path_.string(), outfiles::Leftover::Tree);
    if (entry_ < 0) {
        why = "the folder for temporary files has too long a name: " + tmp.string();
        return false;
    }
    return true;
}

WorkFolder::~WorkFolder()
{
    if (path_.empty())
        return;
    std::error_code ec;
    // Removed before the entry is forgotten, so a signal in between still finds it.
    fs::remove_all(path_, ec);
    outfiles::forget(entry_);
}

bool WorkFolder::put(const GivenFile& file, std::string& why)
{
    std::ofstream f(path_ / file.name, std::ios::binary);
    f << file.bytes;
    // Closing flushes the buffer, so a late write error shows in the check below.
    f.close();
    if (f.fail()) {
        why = "cannot write " + file.name + " into the working folder " + path_.string();
        return false;
    }
    return true;
}

bool WorkFolder::makeWith(const std::vector<GivenFile>& files, std::string& why)
{
    if (!make(why))
        return false;
    for (const GivenFile& f : files)
        if (!put(f, why))
            return false;
    return true;
}

} // namespace torussim
