// png-same REFERENCE OTHER...: checks that every OTHER shows the same picture as REFERENCE.
// Exit status 0 when all do, 1 when one differs, 2 when a file cannot be read.
#include <cstdio>

#include "tests/tools/png_compare.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: png-same REFERENCE OTHER...\n");
        return 2;
    }
    pngcheck::PngImage reference, other;
    std::string error = pngcheck::readPng(argv[1], reference);
    if (!error.empty()) {
        std::fprintf(stderr, "png-same: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        error = pngcheck::readPng(argv[i], other);
        if (!error.empty()) {
            std::fprintf(stderr, "png-same: %s\n", error.c_str());
            return 2;
        }
        std::string difference = pngcheck::compareImages(reference, other);
        if (difference.empty()) {
            std::printf("same: %s %s\n", argv[1], argv[i]);
        } else {
            std::printf("DIFFERENT: %s %s: %s\n", argv[1], argv[i], difference.c_str());
            status = 1;
        }
    }
    return status;
}
