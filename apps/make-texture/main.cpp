// make-texture: writes the viewer's "texture.bmp", the built-in one or one made from a
// picture of your own.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "session/viewer/bmp_file.h"
#include "session/viewer/default_texture.h"
#include "apps/make-texture/image_import.h"
#include "apps/version/version.h"

namespace {

const char Usage[] =
    "usage: make-texture [--from IMAGE [--whole]] [--out FILE] | --help | --version\n"
    "  Writes a 640 x 480, 256-colour texture for the torus viewer (default: texture.bmp).\n"
    "  --from IMAGE  use a PNG or JPEG picture (- for standard input): it covers the torus\n"
    "                and the built-in brick wall stays below it\n"
    "  --whole       with --from, scale the picture over the whole texture instead\n"
    "  --out FILE    where to write the texture; it is replaced only once the new one is\n"
    "                complete, and never by the picture itself\n";

// A command line that cannot be followed: what is wrong, on one line; status 2.
int usageError(const std::string& what)
{
    std::fprintf(stderr, "make-texture: %s; see make-texture --help\n", what.c_str());
    return 2;
}

// The picture named on the command line, open for reading once: "-" is standard input.
class Picture {
public:
    explicit Picture(const std::string& from) : name_(from == "-" ? "standard input" : from)
    {
        file_ = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
        error_ = errno;
    }
    ~Picture()
    {
        if (file_ && file_ != stdin)
            std::fclose(file_);
    }
    FILE* file() const { return file_; }
    const std::string& name() const { return name_; }
    std::string why() const { return name_ + ": " + std::strerror(error_); }
    // Whether writing `path` would replace the picture itself, under any of its names.
    bool is(const std::string& path) const
    {
        struct stat in{}, out{};
        return ::fstat(fileno(file_), &in) == 0 && ::stat(path.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
               in.st_ino == out.st_ino;
    }

private:
    std::string name_;
    FILE* file_ = nullptr;
    int error_ = 0;
};

// Writes the texture; its exit status.
int makeTexture(const std::string& from, const std::string& out, bool whole)
{
    texture::IndexedImage image;
    std::string error;
    if (from.empty()) {
        image = texture::makeDefaultTexture();
    } else {
        const Picture picture(from);
        if (!picture.file()) {
            std::fprintf(stderr, "make-texture: %s\n", picture.why().c_str());
            return 1;
        }
        if (picture.is(out))
            return usageError("--out " + out + " is the picture --from reads: it would be replaced");
        const texture::Layout layout = whole ? texture::Layout::Whole : texture::Layout::Surface;
        texture::RgbImage rgb;
        if (!texture::readImage(picture.file(), picture.name(), rgb, error, texture::textureArea(layout)) ||
            !texture::textureFromImage(rgb, layout, image, error)) {
            std::fprintf(stderr, "make-texture: %s\n", error.c_str());
            return 1;
        }
        // Most of a picture cut short is usually there: the texture is still written.
        if (rgb.cutShort)
            std::fprintf(stderr, "make-texture: warning: %s is cut short; the rest of the picture is filled in\n",
                         picture.name().c_str());
    }
    if (!texture::writeBmp(out, image, error)) {
        std::fprintf(stderr, "make-texture: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string from, out = "texture.bmp";
    bool whole = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--from" || a == "--out") {
            // An empty name would otherwise read as no --from at all.
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                return usageError(a + " needs a file name");
            (a == "--from" ? from : out) = argv[++i];
        } else if (a == "--whole")
            whole = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("make-texture %s\n", torus::kVersion);
            return 0;
        } else
            return usageError("unknown argument " + a);
    }
    if (whole && from.empty())
        return usageError("--whole needs --from");

    // The loaders report the picture's own allocations; this catches the rest (scaling,
    // quantising) when memory is short.
    try {
        return makeTexture(from, out, whole);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "make-texture: not enough memory\n");
        return 1;
    }
}
