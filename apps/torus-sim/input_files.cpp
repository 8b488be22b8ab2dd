#include "apps/torus-sim/input_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace torussim {

namespace {

// Appends everything `fd` gives to `into`; false with errno set on a read error. A folder
// opens like a file and fails only here, with EISDIR.
bool readAll(int fd, std::string& into)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        into.append(buf, static_cast<size_t>(n));
    }
}

bool readNamed(const std::string& what, const std::string& path, std::string& into, std::string& why)
{
    into.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && readAll(fd, into);
    int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        why = "cannot read the " + what + " " + path + ": " + std::strerror(error);
    return ok;
}

} // namespace

bool readScript(const std::string& path, std::string& text, std::string& why)
{
    return readNamed("script", path, text, why);
}

bool readTexture(const std::string& path, std::string& bytes, std::string& why)
{
    return readNamed("texture", path, bytes, why);
}

} // namespace torussim
