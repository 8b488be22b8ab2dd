#include "runtime/video/drawing.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/base/integers.h"
#include "runtime/video/emulation.h"
#include "runtime/video/framebuffer.h"

namespace rt {

namespace {

// Every store goes through one of these two checks, so nothing lands outside the mapping,
// whatever the screen record says (a failed mapping leaves framebuf null and fbbytes 0).
inline uint8_t* pixelAt(uint32_t x, uint32_t y, uint32_t bpp)
{
    const uint64_t off = (uint64_t{y} * static_cast<uint32_t>(dseg.scrwidth) + x) * bpp;
    if (!dseg.framebuf || off + bpp > dseg.fbbytes)
        return nullptr;
    return dseg.framebuf + off;
}

inline bool inMapping(const uint8_t* p, uint64_t bytes)
{
    return dseg.framebuf && p >= dseg.framebuf && bytes <= dseg.fbbytes &&
           static_cast<uint64_t>(p - dseg.framebuf) <= dseg.fbbytes - bytes;
}

inline bool onScreen(int32_t x, int32_t y)
{
    return static_cast<uint32_t>(y) < static_cast<uint32_t>(dseg.scrheight2) &&
           static_cast<uint32_t>(x) < static_cast<uint32_t>(dseg.scrwidth);
}

// Visits a width x height block at (x, y) row by row with each pixel's index in the block and
// its address, null where it is off the drawable area or the mapping. Coordinates wrap at
// 32 bits, as the point step's do.
template <class Visit>
void eachBlockPixel(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t bpp, Visit&& visit)
{
    for (int32_t row = 0; row < height; ++row) {
        const int32_t py = wadd(y, row);
        for (int32_t col = 0; col < width; ++col) {
            const int32_t px = wadd(x, col);
            uint8_t* p = onScreen(px, py) ? pixelAt(static_cast<uint32_t>(px), static_cast<uint32_t>(py), bpp) : nullptr;
            visit(row * width + col, p);
        }
    }
}

// The point step's store, by depth code, at an already clipped position; inlined into the
// point and the line walk, so that each has its own dispatch.
[[gnu::always_inline]] inline void plot(uint32_t x, uint32_t y, uint32_t k)
{
    withDepth(dseg.scrdepth, [x, y, k](auto px) {
        using Px = decltype(px);
        if (uint8_t* p = pixelAt(x, y, Px::bytes))
            Px::put(p, k);
    });
}

// Horizontal run on line y (already inside the drawable lines) from x0 to x1 inclusive.
void run(int32_t x0, int32_t x1, int32_t y, uint32_t k)
{
    const int32_t w = dseg.scrwidth;
    if (x1 < 0 || x0 >= w)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w - 1);
    const int32_t bpp = bytesPerPixel(dseg.scrdepth);
    uint8_t* p = pixelAt(static_cast<uint32_t>(x0), static_cast<uint32_t>(y), static_cast<uint32_t>(bpp));
    const int32_t n = x1 - x0 + 1;
    if (!p || !inMapping(p, uint64_t(n) * static_cast<uint32_t>(bpp)))
        return;
    if (bpp == 1)
        intr101(p, static_cast<int32_t>(k), n);
    else if (bpp == 2)
        fillhalfwords(p, static_cast<int32_t>(k), n);
    else
        fillwords(p, static_cast<int32_t>(k | 0xFF000000u), n);
}

// Bresenham from (x0, y0) to (x1, y1), clipped: only the stretch of the line that lies on
// the drawable area is walked, the error term, position and pattern phase being computed
// for its first point, so a line reaching far off the screen costs no more than its
// visible part. The points drawn are exactly those of the plain step-by-step walk.
void bresenham(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t k)
{
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const bool xmajor = ax >= ay;
    const int64_t major = xmajor ? ax : ay, minor = xmajor ? ay : ax;
    const int64_t smaj = (xmajor ? dx : dy) < 0 ? -1 : 1, smin = (xmajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t maj0 = xmajor ? x0 : y0, min0 = xmajor ? y0 : x0;
    const int64_t majLimit = std::max<int64_t>(xmajor ? dseg.scrwidth : dseg.scrheight2, 0);
    const int64_t minLimit = std::max<int64_t>(xmajor ? dseg.scrheight2 : dseg.scrwidth, 0);

    // Minor steps taken by point k: round(minor * k / major), halves rounding up. The
    // distances reach 2^33 each, so the product is worked in 128 bits.
    auto minorSteps = [&](int64_t kk) -> int64_t {
        if (major == 0)
            return 0;
        const Wide twice = mulWide(2 * static_cast<uint64_t>(minor), static_cast<uint64_t>(kk));
        return static_cast<int64_t>(divWide(addWide(twice, static_cast<uint64_t>(major)),
                                            2 * static_cast<uint64_t>(major)));
    };

    // Points k whose major coordinate is visible.
    int64_t lo = 0, hi = major;
    if (smaj > 0) {
        lo = std::max(lo, -maj0);
        hi = std::min(hi, majLimit - 1 - maj0);
    } else {
        lo = std::max(lo, maj0 - majLimit + 1);
        hi = std::min(hi, maj0);
    }
    if (lo > hi)
        return;

    // Minor steps n with a visible minor coordinate; n grows with k, so the points form an
    // interval found by bisection.
    const int64_t nlo = smin > 0 ? -min0 : min0 - minLimit + 1;
    const int64_t nhi = smin > 0 ? minLimit - 1 - min0 : min0;
    if (nlo > nhi)
        return;
    {
        int64_t a = lo, b = hi + 1;   // first k with minorSteps(k) >= nlo
        while (a < b) {
            int64_t m = a + (b - a) / 2;
            if (minorSteps(m) >= nlo)
                b = m;
            else
                a = m + 1;
        }
        lo = a;
        a = lo - 1, b = hi;            // last k with minorSteps(k) <= nhi
        while (a < b) {
            int64_t m = b - (b - a) / 2;
            if (minorSteps(m) <= nhi)
                a = m;
            else
                b = m - 1;
        }
        hi = a;
    }
    if (lo > hi)
        return;

    const uint8_t pattern = withDepth(dseg.scrdepth, [k](auto px) { return decltype(px)::pattern(k); });
    int64_t n = minorSteps(lo);
    // The error term itself fits 64 bits, so the low halves of the products give it exactly.
    const uint64_t umin = static_cast<uint64_t>(minor), umaj = static_cast<uint64_t>(major);
    int64_t e = static_cast<int64_t>(2 * umin * static_cast<uint64_t>(lo + 1) - umaj -
                                     2 * umaj * static_cast<uint64_t>(n));
    int64_t maj = maj0 + smaj * lo, mn = min0 + smin * n;
    const int64_t stepMajor = 2 * minor, stepBoth = 2 * (minor - major);
    for (int64_t i = lo;; ++i) {
        if (!((pattern >> (7 - (i & 7))) & 1)) {
            const int64_t px = xmajor ? maj : mn, py = xmajor ? mn : maj;
            plot(static_cast<uint32_t>(px), static_cast<uint32_t>(py), k);
        }
        if (i == hi)
            break;
        if (e < 0) {
            e += stepMajor;
        } else {
            e += stepBoth;
            mn += smin;
        }
        maj += smaj;
    }
}

template <typename T>
void fillElements(uint8_t* addr, T value, int32_t count)
{
    if (count <= 0)
        return;
    if (reinterpret_cast<uintptr_t>(addr) % alignof(T) == 0) {
        std::fill_n(reinterpret_cast<T*>(addr), count, value);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(addr + size_t(i) * sizeof(T), &value, sizeof(T));
}

} // namespace

void intr40()
{
    dseg.penx = dseg.peny = 0;
    const int64_t rowBytes = int64_t{dseg.scrwidth} * bytesPerPixel(dseg.scrdepth);
    const int64_t stride = dseg.bytesPerLine;
    if (!dseg.framebuf || rowBytes <= 0 || dseg.scrheight <= 0 || stride < 0)
        return;
    // Lines of page 0 that lie wholly inside the mapping.
    int64_t lines = dseg.scrheight;
    const int64_t size = static_cast<int64_t>(dseg.fbbytes);
    if (rowBytes > size)
        return;
    if (stride > 0)
        lines = std::min(lines, (size - rowBytes) / stride + 1);
    else
        lines = 1;   // a device without a line length: every line is the first
    if (stride == rowBytes) {
        std::memset(dseg.framebuf, 0, static_cast<size_t>(lines * rowBytes));
        return;
    }
    uint8_t* line = dseg.framebuf;
    for (int64_t i = 0; i < lines; ++i, line += stride)
        std::memset(line, 0, static_cast<size_t>(rowBytes));
}

void intr41(int32_t x, int32_t y, int32_t colour)
{
    dseg.penx = x;
    dseg.peny = y;
    if (onScreen(x, y))
        plot(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(colour));
}

void intr42(int32_t x, int32_t y, int32_t colour)
{
    const uint32_t k = static_cast<uint32_t>(colour);
    if (y == dseg.peny) {
        if (static_cast<uint32_t>(y) >= static_cast<uint32_t>(dseg.scrheight2)) {
            dseg.penx = x;
            return;
        }
        if (withDepth(dseg.scrdepth, [k](auto px) { return decltype(px)::plain(k); })) {
            const int32_t left = std::min(dseg.penx, x), right = std::max(dseg.penx, x);
            dseg.penx = x;
            run(left, right, y, k);
            return;
        }
    }
    bresenham(dseg.penx, dseg.peny, x, y, k);
    dseg.penx = x;
    dseg.peny = y;
}

void intr43(int32_t x, int32_t y)
{
    dseg.penx = x;
    dseg.peny = y;
}

int32_t intr44(int32_t x, int32_t y)
{
    if (!onScreen(x, y))
        return 0;
    return static_cast<int32_t>(withDepth(dseg.scrdepth, [x, y](auto px) -> uint32_t {
        using Px = decltype(px);
        const uint8_t* p = pixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y), Px::bytes);
        return p ? Px::get(p) : 0;
    }));
}

void saveblock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* values)
{
    const bool drawable = withDepth(dseg.scrdepth, [=](auto px) {
        using Px = decltype(px);
        eachBlockPixel(x, y, width, height, Px::bytes, [values](int32_t i, const uint8_t* p) {
            values[i] = p ? static_cast<int32_t>(Px::get(p)) : 0;
        });
        return true;
    });
    if (!drawable && width > 0 && height > 0)   // a depth code without pixels reads as 0
        std::fill_n(values, int64_t{width} * height, 0);
}

void restoreblock(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* values)
{
    withDepth(dseg.scrdepth, [=](auto px) {
        using Px = decltype(px);
        eachBlockPixel(x, y, width, height, Px::bytes, [values](int32_t i, uint8_t* p) {
            if (p)
                Px::putStored(p, static_cast<uint32_t>(values[i]));
        });
    });
}

void intr81(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* image, int32_t /*unused*/)
{
    if (!dseg.framebuf || !image || width <= 0 || height <= 0)
        return;
    const int64_t bpp = bytesPerPixel(dseg.scrdepth);
    const int64_t rowBytes = int64_t{width} * bpp;
    const int64_t stride = int64_t{dseg.scrwidth} * bpp;
    const int64_t size = static_cast<int64_t>(dseg.fbbytes);
    if (stride <= 0 || rowBytes > size)
        return;
    const int64_t first = (int64_t{y} * dseg.scrwidth + x) * bpp;
    const size_t n = static_cast<size_t>(rowBytes);
    // Only rows that lie wholly on the mapping are copied; for a rectangle inside the
    // screen that is every row, and the loop below is a plain run of row copies.
    int64_t r0 = 0;
    if (first < 0)
        r0 = (-first + stride - 1) / stride;
    const int64_t fit = first + r0 * stride <= size - rowBytes ? (size - rowBytes - first - r0 * stride) / stride + 1 : 0;
    const int64_t rows = std::min<int64_t>(height - r0, fit);
    if (rows <= 0)
        return;
    uint8_t* d = dseg.framebuf + first + r0 * stride;
    const uint8_t* s = image + r0 * rowBytes;
    for (int64_t r = 0; r < rows; ++r, d += stride, s += n)
        std::memcpy(d, s, n);
    presentscreen();   // the frame is complete: an emulated mode shows it
}

void intr100(uint8_t* dest, const uint8_t* src, int32_t count)
{
    if (count > 0 && dest != src)
        std::memmove(dest, src, static_cast<size_t>(count));
}

void intr101(uint8_t* addr, int32_t value, int32_t count)
{
    if (count > 0)
        std::memset(addr, value & 0xFF, static_cast<size_t>(count));
}

void fillhalfwords(uint8_t* addr, int32_t value, int32_t count)
{
    fillElements<uint16_t>(addr, static_cast<uint16_t>(value), count);
}

void fillwords(uint8_t* addr, int32_t value, int32_t count)
{
    fillElements<uint32_t>(addr, static_cast<uint32_t>(value), count);
}

} // namespace rt
