/*
 * Loads the script and the texture with a bound on the memory used. Both go through InputFile,
 * which opens the file in its constructor but reports a failed open only at the first read. The
 * script is one read up to its limit; the texture takes two on the same descriptor, the header
 * first and then as much as the header's width and height call for.
 */
#include "apps/torus-sim/input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace torussim {

namespace {

constexpr size_t TextureHeaderBytes = 54;
constexpr size_t TextureColourBytes = 256 * 4;
constexpr size_t WidthAt = 18;
constexpr size_t HeightAt = 22;

// Appends what `fd` gives to `into` until the end of the file or until `into` holds `limit`
// bytes; false with errno set on a read error. A folder opens like a file and fails only
// here, with EISDIR.
bool readUpTo(int fd, std::string& into, uint64_t limit)
{
    char buf[65536];
    while (into.size() < limit) {
        // Capped by what is still missing, so `into` never grows past `limit`.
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

class InputFile {
public:
    InputFile(const char* what, const std::string& path) : what_(what), path_(path)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Kept at once, since later calls may overwrite errno; it has meaning only when fd_ is
        // negative.
        error_ = errno;
    }
    ~InputFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Reads on until `into` holds `limit` bytes or the file ends.
    bool readUpTo(std::string& into, uint64_t limit, std::string& why)
    {
        if (fd_ >= 0 && torussim::readUpTo(fd_, into, limit))
            return true;
        if (fd_ >= 0)
            error_ = errno;
        why = "cannot read the " + what_ + " " + path_ + ": " + std::strerror(error_);
        return false;
    }
    const std::string& path() const { return path_; }

private:
    std::string what_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

uint32_t field16(const std::string& bytes, size_t at)
{
    // Bytes past the end count as 0, and the cast to uint8_t prevents sign extension. The low byte
    // comes first: 0x00 then 0x02 gives 512.
    auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0u; };
    return byte(at) | byte(at + 1) << 8;
}

} // namespace

uint64_t textureBytesRead(const std::string& header, uint32_t& width, uint32_t& height)
{
    width = field16(header, WidthAt);
    height = field16(header, HeightAt);
    // A 256 x 256 texture gives 54 + 1024 + 65536 = 66614.
    return TextureHeaderBytes + TextureColourBytes + uint64_t{width} * height;
}

bool readScript(const std::string& path, std::string& text, std::string& why)
{
    text.clear();
    InputFile f("script", path);
    // One byte more than allowed, so a script that is too long can be told from one of exactly the
    // limit.
    if (!f.readUpTo(text, ScriptLimit + 1, why))
        return false;
    if (text.size() > ScriptLimit) {
        why = "the script " + path + " is longer than " + std::to_string(ScriptLimit >> 20) + " MiB";
        return false;
    }
    return true;
}

bool readTexture(const std::string& path, std::string& bytes, std::string& why)
{
    bytes.clear();
    InputFile f("texture", path);
    if (!f.readUpTo(bytes, TextureHeaderBytes, why))
        return false;
    uint32_t width = 0, height = 0;
    uint64_t total = textureBytesRead(bytes, width, height);
    if (total - TextureHeaderBytes - TextureColourBytes > TexturePixelLimit) {
        why = "the texture " + path + " says it is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels: torus-sim takes textures of at most " + std::to_string(TexturePixelLimit >> 20) +
              " MiB of pixels";
        return false;
    }
    // `total` includes the header already in `bytes`, so this reads only the remainder. A file
    // that ends early still succeeds, with fewer bytes.
    return f.readUpTo(bytes, total, why);
}

} // namespace torussim
