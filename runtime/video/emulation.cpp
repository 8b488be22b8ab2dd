#include "runtime/video/emulation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/os.h"
#include "runtime/video/console_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/kms_target.h"
#include "runtime/video/pixel_format.h"
#include "runtime/video/present_target.h"
#include "runtime/video/row_conversion.h"

namespace rt {

namespace {

// Beyond this the surface is not made: no mode of the table comes near it.
constexpr uint64_t maxSurfaceBytes = uint64_t{1} << 28;

Emulation& emu = dseg.emu;

bool active() { return dseg.emulated != 0; }

PresentTarget* target()
{
    switch (emu.target) {
    case PresentKind::Fbdev:
        return fbdevTarget();
    case PresentKind::Kms:
        return kmsTarget();
    case PresentKind::None:
        break;
    }
    return nullptr;
}

int64_t nowUs()
{
    timeval tv{};
    (void)os().gettimeofday(&tv);
    return int64_t{tv.tv_sec} * 1000000 + tv.tv_usec;
}

// ---- The display's pixel layout and the colour table. ----

PixelPacking packing()
{
    PixelPacking p;
    for (int c = 0; c < 3; ++c) {
        p.cut[c] = emu.cut[c];
        p.shift[c] = emu.shift[c];
        p.keep[c] = emu.keep[c];
    }
    return p;
}

void setLayout(const DisplayLayout& d)
{
    const Channel* f[3] = {&d.red, &d.green, &d.blue};
    for (int c = 0; c < 3; ++c) {
        const uint32_t len = std::min<uint32_t>(f[c]->length, 8);
        const bool usable = len > 0 && f[c]->offset < 32;
        emu.cut[c] = usable ? 8 - len : 0;
        emu.shift[c] = usable ? f[c]->offset : 0;
        emu.keep[c] = usable ? ((1u << len) - 1) << f[c]->offset : 0;
    }
}

// Display pixel values for every 8-bit index (through the palette shadow) or 16-bit value.
void buildLut(bool pseudocolour)
{
    const PixelPacking p = packing();
    if (emu.code <= 8) {
        emu.lut.resize(256);
        for (uint32_t i = 0; i < 256; ++i)
            emu.lut[i] = pseudocolour ? i : packPixel(p, dseg.palette[i]);
    } else if (emu.code == 16) {
        if (emu.lut.size() != 65536) {
            emu.lut.resize(65536);
            for (uint32_t v = 0; v < 65536; ++v)
                emu.lut[v] = packPixel(p, expand565(v));
        }
    }
}

// ---- The surface and its presents. ----

void place()
{
    const int32_t dw = static_cast<int32_t>(emu.display.width), dh = static_cast<int32_t>(emu.display.height);
    emu.scale = std::max(1, std::min(dw / emu.width, dh / emu.height));
    // A mode larger than the real screen is shown unscaled, its middle part.
    auto axis = [&](int32_t src, int32_t dst, int32_t& s0, int32_t& s1, int32_t& at) {
        const int32_t span = src * emu.scale;
        if (span <= dst) {
            s0 = 0;
            s1 = src;
            at = (dst - span) / 2;
        } else {
            s0 = (src - dst) / 2;
            s1 = s0 + dst;
            at = 0;
        }
    };
    axis(emu.width, dw, emu.sx0, emu.sx1, emu.left);
    axis(emu.height, dh, emu.sy0, emu.sy1, emu.top);
}

void present()
{
    PresentTarget* t = target();
    if (!active() || !t || !emu.display.pixels[0])
        return;
    const int64_t now = ++emu.stats.presents;
    const size_t line = size_t(emu.width) * emu.bytes;
    const uint8_t* page = emu.surface.data() + size_t(emu.page) * line * emu.height;
    for (int32_t y = emu.sy0; y < emu.sy1; ++y) {
        const uint8_t* src = page + size_t(y) * line;
        uint8_t* seen = emu.shown.data() + size_t(y) * line;
        if (emu.full || std::memcmp(src, seen, line) != 0) {
            std::memcpy(seen, src, line);
            emu.changedAt[size_t(y)] = now;
            emu.latest = now;
        }
    }
    emu.presentedOnce = true;
    emu.lastUs = nowUs();
    // The display already shows the latest picture: nothing to write, nothing to show.
    if (emu.written[t->shownBuffer()] >= emu.latest) {
        emu.full = false;
        return;
    }
    if (emu.full)
        buildLut(emu.display.pseudocolour);
    const int32_t b = t->backBuffer();
    uint8_t* base = emu.display.pixels[b];
    const int32_t dbytes = static_cast<int32_t>((emu.display.bits + 7) / 8);
    const int32_t n = emu.sx1 - emu.sx0;
    RowFormat format;
    format.srcBytes = emu.bytes;
    format.dstBytes = dbytes;
    format.scale = emu.scale;
    format.lut = emu.lut.data();
    format.packing = packing();
    // A row goes into this buffer when it changed after the buffer was last written: with
    // two buffers shown in turn, the rows of the present before are written a second time.
    const int64_t since = emu.written[b];
    for (int32_t y = emu.sy0; y < emu.sy1; ++y) {
        if (emu.changedAt[size_t(y)] <= since)
            continue;
        const uint8_t* src = page + size_t(y) * line;
        uint8_t* dst = base + size_t(emu.top + (y - emu.sy0) * emu.scale) * emu.display.line + size_t(emu.left) * dbytes;
        convertRow(format, src + size_t(emu.sx0) * emu.bytes, n, dst, emu.display.line);
        ++emu.stats.rowsConverted;
    }
    emu.written[b] = now;
    emu.full = false;
    t->show(b);
    emu.lastUs = nowUs();
}

} // namespace

bool startemulation(int32_t width, int32_t height, int32_t code, bool shown)
{
    endemulation();
    dseg.framebuf = nullptr;
    dseg.fbbytes = 0;
    dseg.bytesPerLine = 0;
    const int32_t bytes = bytesPerPixel(code);
    const uint64_t size = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * 2 * bytes;
    if (size == 0 || size > maxSurfaceBytes)
        return false;

    emu = Emulation{};
    emu.surface.assign(size, 0);
    emu.shown.assign(size / 2, 0);
    emu.changedAt.assign(size_t(height), 0);
    emu.width = width;
    emu.height = height;
    emu.code = code;
    emu.bytes = bytes;

    // A DRM device shows the mode at its own size where it can; otherwise the framebuffer
    // device's screen does. The console's own mode stays on the framebuffer device, where
    // the console is. While another console has the display, nothing shows it.
    const bool consoleMode = width == dseg.scrwidth0 && height == dseg.scrheight0 && code == dseg.scrdepth0;
    emu.target = !shown ? PresentKind::None : consoleMode ? PresentKind::Fbdev : PresentKind::Kms;
    dseg.kmsrefusal = nullptr;
    if (shown && !target()->open(width, height, code, emu.display) && emu.target == PresentKind::Kms) {
        emu.target = PresentKind::Fbdev;
        if (!target()->open(width, height, code, emu.display))
            emu.display = DisplayLayout{};
    }
    setLayout(emu.display);
    place();
    emu.stats.scale = emu.scale;
    emu.stats.left = emu.left;
    emu.stats.top = emu.top;

    dseg.emulated = 1;
    dseg.framebuf = emu.surface.data();
    dseg.fbbytes = emu.surface.size();
    dseg.bytesPerLine = width * bytes;
    return true;
}

void endemulation()
{
    const bool was = active() && dseg.framebuf == emu.surface.data();
    if (active())
        if (PresentTarget* t = target())
            t->close();
    if (was) {
        dseg.framebuf = nullptr;
        dseg.fbbytes = 0;
    }
    dseg.emulated = 0;
    emu = Emulation{};
}

bool emulationshown() { return active() && emu.display.pixels[0] != nullptr; }

void presentscreen()
{
    vtserve();   // every presenting point is a safe point for a console switch
    if (!active())
        return;
    // A clock set back (the time of day is stepped) counts as the interval gone by.
    const int64_t since = nowUs() - emu.lastUs;
    if (emu.presentedOnce && since >= 0 && since < presentInterval)
        return;
    present();
}

void presentnow()
{
    vtserve();
    present();
}

void emushowpage(int32_t page)
{
    if (!active())
        return;
    if (emu.page != (page & 1))
        emu.full = true;
    emu.page = page & 1;
    presentscreen();
}

void emupalettechanged()
{
    if (!active())
        return;
    if (emu.code <= 8)
        emu.full = true;
    presentscreen();
}

int32_t emuwaitretrace()
{
    PresentTarget* t = active() ? target() : nullptr;
    return t ? t->waitRetrace() : -1;
}

EmulationStats emulationstats() { return emu.stats; }

} // namespace rt
