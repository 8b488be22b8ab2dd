// make-texture: writes the viewer's "texture.bmp", the built-in one or one made from a
// picture of your own.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "apps/make-texture/bmp_file.h"
#include "apps/make-texture/default_texture.h"
#include "apps/make-texture/image_import.h"
#include "apps/version/version.h"

namespace {

const char Usage[] =
    "usage: make-texture [--from IMAGE [--whole]] [--out FILE] | --help | --version\n"
    "  Writes a 640 x 480, 256-colour texture for the torus viewer (default: texture.bmp).\n"
    "  --from IMAGE  use a PNG or JPEG picture: it covers the torus and the built-in brick\n"
    "                wall stays below it\n"
    "  --whole       with --from, scale the picture over the whole texture instead\n"
    "  --out FILE    where to write the texture\n";

// Writes the texture; its exit status.
int makeTexture(const std::string& from, const std::string& out, bool whole)
{
    texture::IndexedImage image;
    std::string error;
    if (from.empty()) {
        image = texture::makeDefaultTexture();
    } else {
        texture::RgbImage picture;
        if (!texture::loadImage(from, picture, error) ||
            !texture::textureFromImage(picture, whole ? texture::Layout::Whole : texture::Layout::Surface, image, error)) {
            std::fprintf(stderr, "make-texture: %s\n", error.c_str());
            return 1;
        }
        // Most of a picture cut short is usually there: the texture is still written.
        if (picture.cutShort)
            std::fprintf(stderr, "make-texture: warning: %s is cut short; the rest of the picture is filled in\n",
                         from.c_str());
    }
    if (!texture::writeBmp(out, image, error)) {
        std::fprintf(stderr, "make-texture: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}

// A command line that cannot be followed: what is wrong, on one line; status 2.
int usageError(const std::string& what)
{
    std::fprintf(stderr, "make-texture: %s; see make-texture --help\n", what.c_str());
    return 2;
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
