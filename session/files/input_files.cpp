#include "session/files/input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace torussim {

namespace {

// Appends what `fd` gives to `into` until the end of the file or until `into` holds `limit`
// bytes; false with errno set on a read error.
bool readUpTo(int fd, std::string& into, uint64_t limit)
{
    char buf[65536];
    while (into.size() < limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, limit - into.size()));
        ssize_t n = ::read(fd, buf, want);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        into.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// The file's size in MiB, for the messages.
std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

} // namespace

InputFile::InputFile(const std::string& what, const std::string& path) : what_(what), path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    error_ = errno;
}

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool InputFile::readUpTo(std::string& into, uint64_t limit, std::string& why)
{
    if (fd_ >= 0 && torussim::readUpTo(fd_, into, limit))
        return true;
    if (fd_ >= 0)
        error_ = errno;
    why = "cannot read " + what_ + " " + path_ + ": " + std::strerror(error_);
    return false;
}

namespace {

// The whole file at `path` into `bytes`, refused past `limit` bytes; `what` names it.
bool readWhole(const char* what, const std::string& path, uint64_t limit, std::string& bytes, std::string& why)
{
    bytes.clear();
    InputFile f(std::string("the ") + what, path);
    if (!f.readUpTo(bytes, limit + 1, why))
        return false;
    if (bytes.size() > limit) {
        why = std::string("the ") + what + " " + path + " is longer than " + mebibytes(limit);
        return false;
    }
    return true;
}

} // namespace

bool readScript(const std::string& path, std::string& text, std::string& why)
{
    return readWhole("script", path, ScriptLimit, text, why);
}

bool readInputFile(const std::string& path, std::string& bytes, std::string& why)
{
    return readWhole("file", path, InputFileLimit, bytes, why);
}

bool readGivenFiles(const std::vector<std::string>& paths, std::vector<GivenFile>& files, std::string& why)
{
    for (const std::string& path : paths) {
        GivenFile f{std::filesystem::path(path).filename().string(), ""};
        if (!readInputFile(path, f.bytes, why))
            return false;
        files.push_back(std::move(f));
    }
    return true;
}

} // namespace torussim
