#include "runtime/video/emulation.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/os.h"
#include "runtime/video/console_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/kms_target.h"
#include "runtime/video/pixel_format.h"
#include "runtime/video/present_target.h"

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

// ---- The row conversion: surface values to the display's pixels. ----

// A 0x00RRGGBB colour in the display's pixel layout.
inline uint32_t pack(uint32_t rgb)
{
    return ((((rgb >> 16) & 0xFF) >> emu.cut[0]) << emu.shift[0] & emu.keep[0]) |
           ((((rgb >> 8) & 0xFF) >> emu.cut[1]) << emu.shift[1] & emu.keep[1]) |
           (((rgb & 0xFF) >> emu.cut[2]) << emu.shift[2] & emu.keep[2]);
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
    if (emu.code <= 8) {
        emu.lut.resize(256);
        for (uint32_t i = 0; i < 256; ++i)
            emu.lut[i] = pseudocolour ? i : pack(dseg.palette[i]);
    } else if (emu.code == 16) {
        if (emu.lut.size() != 65536) {
            emu.lut.resize(65536);
            for (uint32_t v = 0; v < 65536; ++v)
                emu.lut[v] = pack(expand565(v));
        }
    }
}

// One surface row to one scaled display line; the pixel formats are fixed per call, so the
// loop has no branches on them.
template <typename Src, int DstBytes>
void convertRow(const uint8_t* src, uint8_t* dst, int32_t n, int32_t scale)
{
    const uint32_t* lut = emu.lut.data();
    for (int32_t x = 0; x < n; ++x) {
        const Src s = loadAs<Src>(src + size_t(x) * sizeof(Src));
        uint32_t d;
        if constexpr (sizeof(Src) == 4)
            d = pack(s);
        else
            d = lut[s];
        if constexpr (DstBytes == 2 || DstBytes == 4) {
            if (scale == 2) {   // the doubled pixel as one store of both copies
                using Pair = std::conditional_t<DstBytes == 2, uint32_t, uint64_t>;
                const Pair one = static_cast<Pair>(DstBytes == 2 ? (d & 0xFFFFu) : d);
                const Pair pair = one * ((Pair{1} << (8 * DstBytes)) + 1);
                storeAs<Pair>(dst, pair);
                dst += sizeof pair;
                continue;
            }
        }
        for (int32_t i = 0; i < scale; ++i, dst += DstBytes) {
            if constexpr (DstBytes == 3) {
                dst[0] = static_cast<uint8_t>(d);
                dst[1] = static_cast<uint8_t>(d >> 8);
                dst[2] = static_cast<uint8_t>(d >> 16);
            } else if constexpr (DstBytes == 1) {
                *dst = static_cast<uint8_t>(d);
            } else if constexpr (DstBytes == 2) {
                storeAs<uint16_t>(dst, static_cast<uint16_t>(d));
            } else {
                storeAs<uint32_t>(dst, d);
            }
        }
    }
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t);

template <typename Src>
RowConverter pickDst(int32_t dstBytes)
{
    switch (dstBytes) {
    case 1:
        return convertRow<Src, 1>;
    case 2:
        return convertRow<Src, 2>;
    case 3:
        return convertRow<Src, 3>;
    default:
        return convertRow<Src, 4>;
    }
}

RowConverter converter(int32_t dstBytes)
{
    if (emu.bytes == 1)
        return pickDst<uint8_t>(dstBytes);
    if (emu.bytes == 2)
        return pickDst<uint16_t>(dstBytes);
    return pickDst<uint32_t>(dstBytes);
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
    const size_t out = size_t(n) * emu.scale * dbytes;
    const RowConverter convert = converter(dbytes);
    // A row goes into this buffer when it changed after the buffer was last written: with
    // two buffers shown in turn, the rows of the present before are written a second time.
    const int64_t since = emu.written[b];
    for (int32_t y = emu.sy0; y < emu.sy1; ++y) {
        if (emu.changedAt[size_t(y)] <= since)
            continue;
        const uint8_t* src = page + size_t(y) * line;
        convert(src + size_t(emu.sx0) * emu.bytes, emu.row.data(), n, emu.scale);
        uint8_t* dst = base + size_t(emu.top + (y - emu.sy0) * emu.scale) * emu.display.line + size_t(emu.left) * dbytes;
        for (int32_t i = 0; i < emu.scale; ++i, dst += emu.display.line)
            std::memcpy(dst, emu.row.data(), out);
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
    emu.row.assign(size_t(emu.sx1 - emu.sx0) * emu.scale * ((emu.display.bits + 7) / 8), 0);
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
