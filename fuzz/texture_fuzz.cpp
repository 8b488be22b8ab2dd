// Fuzz target: arbitrary bytes as "texture.bmp", loaded the way the viewer loads it. Each
// input runs the whole program path on a fresh simulated machine: rtmain's start-up, a
// switch to mode 0x101, LoadTexture through the file device 3 and operation 90, and
// rtmain's exit path with its error report.
//
// Besides the sanitizers, every input is checked against what the file format promises:
// a file that holds all 1078 + W x H bytes (or lacks only the last, which then reads as
// 0x1A) loads with status 0, and Palette, the colour map and Texture hold exactly the
// file's bytes; any shorter file ends with run-time error 3 and its report. The loader may
// instead refuse, through the viewer's fatal-error path, a header that is not 8-bit,
// uncompressed, with a full colour table, or one whose image would not fit Texture; never
// any other.
//
// Inputs are whole files, up to a 640 x 480 texture and beyond: texture_mutator.cpp makes
// them from the small seeds in fuzz/corpus/fuzz_texture.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/bmp_layout.h"
#include "fuzz/harness.h"
#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/top/mode_switch.h"
#include "runtime/top/startup.h"
#include "runtime/video/framebuffer.h"
#include "viewer/control/texture_loader.h"
#include "viewer/data/viewer_data.h"

namespace {

constexpr int32_t GraphicsMode = 0x101;
using bmp::HeaderBytes;
constexpr size_t TextureBytes = size_t{viewer::TextureWidth} * viewer::TextureHeight;
constexpr uint8_t Untouched = 0xC3;    // what Texture holds before the load
constexpr int EofChar = 0x1A;
constexpr int IoError = 3;

// The program opens "texture.bmp" in its working directory: each input is run in a folder
// of the harness's own, and the directory libFuzzer started in is restored after it, so
// that corpus and crash files stay where libFuzzer puts them.
std::string workDir;
std::string startDir;

void removeWorkDir()
{
    if (!workDir.empty())
        std::filesystem::remove_all(workDir);
}

void enter(const std::string& dir)
{
    if (chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        std::abort();
    }
}

// The arrays the loader fills, each its own allocation so that AddressSanitizer sees any
// write past them (the program heap, one big region, would hide it).
// They are made once and reset for every input.
struct LoaderArrays {
    std::vector<uint8_t> texture = std::vector<uint8_t>(TextureBytes);
    std::vector<uint8_t> palette = std::vector<uint8_t>(256 * 3);
    std::vector<uint8_t*> paletteRows = std::vector<uint8_t*>(256);
    std::vector<uint8_t> want = std::vector<uint8_t>(TextureBytes);   // what Texture must hold

    LoaderArrays()
    {
        for (int i = 0; i < 256; ++i)
            paletteRows[i] = palette.data() + 3 * i;
    }
    HARNESS_ONLY void reset()
    {
        std::memset(texture.data(), Untouched, TextureBytes);
        std::memset(palette.data(), 0, palette.size());
        viewer::Texture = texture.data();
        viewer::Palette = paletteRows.data();
    }
};

LoaderArrays& arrays()
{
    static LoaderArrays a;
    return a;
}

// The console's framebuffer: 640 x 480 at 16 bits, so that 0x101 is a real switch and the
// exit path must put the mode back. It is kept from run to run, as a real console is: making
// its memory afresh for every input would take most of the time, and every run must leave it
// in its start-up mode anyway, which is checked before the next one.
const std::shared_ptr<rt::SimFramebuffer>& console()
{
    static const std::shared_ptr<rt::SimFramebuffer> fb = [] {
        rt::SimFramebuffer::Config c;
        c.width = c.maxWidth = 640;
        c.height = c.maxHeight = 480;
        c.bpp = 16;
        return std::make_shared<rt::SimFramebuffer>(c);
    }();
    return fb;
}

// The colour map as the loaded program shows it: at the end the console's text mode puts its
// own colours back.
struct ColourMap {
    std::array<uint16_t, 256> red{}, green{}, blue{};
};
ColourMap loadedColours;

// The viewer's start-up as far as the texture: its mode, then the loader.
int32_t loadOnly()
{
    rt::intr45(GraphicsMode);
    viewer::LoadTexture();
    const rt::SimFramebuffer& fb = *console();
    loadedColours = {fb.red, fb.green, fb.blue};
    return 0;
}

[[noreturn]] void fail(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "texture fuzz: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

// The byte the loader's read number `i` gets: the file's, or 0x1A once it has ended.
int byteAt(const uint8_t* data, size_t size, uint64_t i) { return i < size ? data[i] : EofChar; }

// Whether reading `count` bytes stays clear of error 3: past the end, the first read gives
// 0x1A and a read after a delivered 0x1A (a data byte too) raises the error.
bool readsCleanly(const uint8_t* data, size_t size, uint64_t count)
{
    if (count <= size)
        return true;
    if (count > uint64_t{size} + 1)
        return false;
    return size == 0 || data[size - 1] != EofChar;
}

// The header as the loader reads it, 0x1A standing for the first byte past the end.
HARNESS_ONLY uint32_t fieldAt(const uint8_t* data, size_t size, bmp::Field f)
{
    uint32_t v = 0;
    for (size_t i = 0; i < f.bytes; ++i)
        v |= static_cast<uint32_t>(byteAt(data, size, f.offset + i)) << (8 * i);
    return v;
}

// What the loader may refuse: a file of another format, and (its choice) an image that would
// not fit Texture: a negative height, or W x H above 640 x 480.
HARNESS_ONLY bool mayRefuse(const uint8_t* data, size_t size)
{
    uint32_t colours = fieldAt(data, size, bmp::ColoursUsed);
    bool format = fieldAt(data, size, bmp::BitsPerPixel) == 8 &&
                  fieldAt(data, size, bmp::Compression) == bmp::Uncompressed && (colours == 0 || colours == 256);
    uint64_t w = fieldAt(data, size, {bmp::Width.offset, 2}), h = fieldAt(data, size, {bmp::Height.offset, 2});
    bool fits = static_cast<int32_t>(fieldAt(data, size, bmp::Height)) >= 0 && w * h <= TextureBytes;
    return !format || !fits;
}

HARNESS_ONLY void checkLoaded(const uint8_t* data, size_t size, LoaderArrays& a, const ColourMap& fb)
{
    for (int i = 0; i < 256; ++i) {
        int blue = byteAt(data, size, 54 + 4 * i), green = byteAt(data, size, 55 + 4 * i),
            red = byteAt(data, size, 56 + 4 * i);
        const uint8_t* p = a.palette.data() + 3 * i;
        if (p[0] != red >> 2 || p[1] != green >> 2 || p[2] != blue >> 2)
            fail("Palette entry differs from the colour table", i);
        if (fb.red[i] >> 8 != red || fb.green[i] >> 8 != green || fb.blue[i] >> 8 != blue)
            fail("hardware palette entry differs from the colour table", i);
    }
    uint64_t w = data[18] + 256u * data[19], h = data[22] + 256u * data[23];
    std::vector<uint8_t>& want = a.want;
    std::memset(want.data(), Untouched, TextureBytes);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            uint64_t at = y * w + x;
            if (at < TextureBytes)   // the rest is read and dropped
                want[at] = static_cast<uint8_t>(byteAt(data, size, HeaderBytes + (h - 1 - y) * w + x));
        }
    if (std::memcmp(want.data(), a.texture.data(), TextureBytes) != 0)
        fail("Texture differs from the file's pixel rows", static_cast<long>(w), static_cast<long>(h));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torus-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("texture fuzz: working folder");
        std::exit(1);
    }
    workDir = pattern;
    startDir = std::filesystem::current_path().string();
    std::atexit(removeWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    enter(workDir);
    FILE* f = std::fopen("texture.bmp", "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        fail("cannot write texture.bmp");

    const std::shared_ptr<rt::SimFramebuffer>& fb = console();
    const fb_var_screeninfo& mode = fb->var();
    if (mode.xres != 640 || mode.yres != 480 || mode.yres_virtual != 480 || mode.bits_per_pixel != 16)
        fail("the console's mode did not come back after the last run", mode.xres, mode.bits_per_pixel);
    rt::SimOs sim;
    // Never the real input devices, even on a machine that has them.
    rt::buildStandardMachine(sim, {.ownFramebuffer = fb});
    // A refusal waits for a key before it ends the program.
    sim.terminal().onStarved = [&sim] { sim.terminal().type('\r'); };
    rt::setOs(&sim);
    rt::resetDseg();

    LoaderArrays& a = arrays();
    a.reset();
    char name[] = "torus-viewer";
    char* argv[] = {name, nullptr};
    int status = rt::rtmain(1, argv, loadOnly);

    bool complete = size >= 24 && readsCleanly(data, size, HeaderBytes + bmp::loadedPixels(data));
    bool refused = status == rt::AbortStatus &&
                   sim.terminal().output.find("Press any key to continue") != std::string::npos;
    if (refused) {
        if (!mayRefuse(data, size))
            fail("an 8-bit uncompressed file that fits was refused", status);
    } else if (complete) {
        if (status != 0)
            fail("a complete file did not load", status);
        checkLoaded(data, size, a, loadedColours);
    } else {
        if (status != IoError)
            fail("a short file did not end with error 3", status);
        if (sim.terminal().output.find("RUN-TIME ERROR 3") == std::string::npos)
            fail("a short file ended without the error report");
    }
    viewer::Texture = nullptr;
    viewer::Palette = nullptr;
    rt::setOs(nullptr);
    enter(startDir);
    return 0;
}
