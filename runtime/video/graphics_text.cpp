#include "runtime/video/graphics_text.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/video/fonts/builtin_fonts.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/pixel_format.h"

namespace rt {

namespace {

// ---- Pixels -------------------------------------------------------------------------------
// Text stores its pixels by the point step's rules (pixel_format.h), a glyph row or a span at
// a time.

// The drawable area (scrwidth x scrheight2), limited to the mapped memory.
struct Surface {
    uint8_t* base = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int64_t bpp = 1;
    int64_t pixels = 0;   // pixels that fit in the mapping

    bool empty() const { return !base || width <= 0 || height <= 0; }

    // Clips [x0, x1] on line y (both already on the screen) to the mapping; the address of
    // pixel x0, or null when nothing of the span is mapped.
    uint8_t* span(int64_t y, int64_t x0, int64_t& x1) const
    {
        const int64_t first = y * width + x0;
        if (first >= pixels)
            return nullptr;
        x1 = std::min(x1, pixels - 1 - y * width);
        return base + first * bpp;
    }
};

Surface surface()
{
    Surface s;
    if (!dseg.framebuf)
        return s;
    s.base = dseg.framebuf;
    s.width = dseg.scrwidth;
    s.height = dseg.scrheight2;
    s.bpp = bytesPerPixel(dseg.scrdepth);
    s.pixels = static_cast<int64_t>(dseg.fbbytes / static_cast<size_t>(s.bpp));
    return s;
}

// Stores colour k over the rectangle [x0, x1] x [y0, y1], clipped to the screen.
template <class Px>
void fillRect(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t k)
{
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min(x1, s.width - 1);
    y1 = std::min(y1, s.height - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t end = x1;
        uint8_t* p = x0 <= x1 ? s.span(y, x0, end) : nullptr;
        if (!p)
            continue;
        for (int64_t x = x0; x <= end; ++x, p += s.bpp)
            Px::put(p, k);
    }
}

// Draws `rows` rows of an 8-pixel glyph with its top-left corner at (x0, y0). Coordinates
// wrap at 32 bits and are compared without sign, as the point step does.
template <class Px>
void drawGlyph(const Surface& s, const uint8_t* glyph, int32_t rows, int32_t x0, int32_t y0, const TextColours& c)
{
    // The glyph's columns on the screen form one run [ilo, ihi].
    int ilo = 8, ihi = -1;
    for (int i = 0; i < 8; ++i) {
        if (static_cast<uint32_t>(x0) + static_cast<uint32_t>(i) < static_cast<uint64_t>(s.width)) {
            ilo = std::min(ilo, i);
            ihi = i;
        }
    }
    if (ilo > ihi)
        return;
    const int64_t left = static_cast<uint32_t>(x0) + static_cast<uint32_t>(ilo);
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t y = static_cast<uint32_t>(y0) + static_cast<uint32_t>(r);
        if (y >= s.height)
            continue;
        int64_t right = left + (ihi - ilo);
        uint8_t* p = s.span(y, left, right);
        if (!p)
            continue;
        const int last = ilo + static_cast<int>(right - left);
        const uint32_t bits = glyph[r];
        for (int i = ilo; i <= last; ++i, p += s.bpp) {
            if (bits & (0x80u >> i))
                Px::put(p, c.fg);
            else if (!c.transparent)
                Px::put(p, c.bg);
        }
    }
}

// ---- Fonts and colours --------------------------------------------------------------------

struct Font {
    const uint8_t* glyphs;
    int32_t stride;   // bytes per glyph
    int32_t rows;     // rows drawn per glyph
    int32_t height;   // height of a text row
};

const uint8_t* builtinFont(int32_t height)
{
    switch (height) {
    case 16: return font16;
    case 14: return font14;
    case 8: return font8;
    default: return nullptr;
    }
}

// Bits 8-15 of the device number choose the font slot.
Font fontFor(int32_t device)
{
    const uint32_t selector = (static_cast<uint32_t>(device) >> 8) & 0xFF;
    int slot = selector == 1 ? 1 : 2;
    if (selector == 0)
        slot = dseg.scrheight > 352 ? 0 : dseg.scrheight > 200 ? 2 : 1;
    if (slot == 1)
        return Font{dseg.pfont8, 8, 8, 8};
    if (slot == 2)
        return Font{dseg.pfont14, 14, 14, 14};
    const int32_t h = dseg.fontheight6;
    if (dseg.pfont16height == h)
        return Font{dseg.pfont16, h, h, h};
    // A mode switch changed the row height under an installed font of another height: its
    // glyphs cannot be read at this height, so slot 0 draws the built-in font of the row
    // height (or, failing one, the installed glyphs cut to the row).
    if (const uint8_t* f = builtinFont(h))
        return Font{f, h, h, h};
    return Font{dseg.pfont16, dseg.pfont16height, std::min(h, dseg.pfont16height), h};
}

// ---- The text window ----------------------------------------------------------------------

// Moves the window's rows up by h pixel rows and fills the bottom text row with colour bg.
// Pixels are moved as they are stored: the point step would blend them again in depth code
// 32 and darken the text at every scroll.
template <class Px>
void scrollWindow(const Surface& s, int32_t h, uint32_t bg)
{
    const int64_t xa = std::max<int64_t>(wmul(dseg.windx0, 8), 0);
    const int64_t xb = std::min<int64_t>(int64_t{wmul(wadd(dseg.windx1, 1), 8)} - 1, s.width - 1);
    const int64_t top = wmul(dseg.windy0, h);
    const int64_t bottom = wmul(dseg.windy1, h);
    if (xa <= xb) {
        for (int64_t y = std::max<int64_t>(top, 0); y <= std::min(bottom - 1, s.height - 1); ++y) {
            int64_t dend = xb;
            uint8_t* d = s.span(y, xa, dend);
            if (!d)
                continue;
            const int64_t from = y + h;
            int64_t send = dend;
            const uint8_t* src = from >= 0 && from < s.height ? s.span(from, xa, send) : nullptr;
            if (src) {
                std::memmove(d, src, static_cast<size_t>((send - xa + 1) * s.bpp));
                d += (send - xa + 1) * s.bpp;
            }
            // What lies below the screen or the mapping reads as colour 0.
            for (int64_t x = src ? send + 1 : xa; x <= dend; ++x, d += s.bpp)
                Px::put(d, 0);
        }
    }
    fillRect<Px>(s, xa, bottom, xb, bottom + h - 1, bg);
}

void newLine(int32_t h, uint32_t bg)
{
    dseg.penx = wmul(dseg.windx0, 8);
    dseg.peny = wadd(dseg.peny, h);
    if (dseg.peny <= wmul(dseg.windy1, h))
        return;
    if (dseg.windmode == 1) {
        dseg.peny = wmul(dseg.windy0, h);
    } else if (dseg.windmode == 0) {
        const Surface s = surface();
        if (!s.empty())
            withDepth(dseg.scrdepth, [&](auto px) { scrollWindow<decltype(px)>(s, h, bg); });
        dseg.penx = wmul(dseg.windx0, 8);
        dseg.peny = wmul(dseg.windy1, h);
    }
}

} // namespace

TextColours textColours(int32_t attribute, int32_t depthCode)
{
    const uint32_t a = static_cast<uint32_t>(attribute);
    TextColours c{a, 0, false};
    switch (depthCode) {
    case 0: c = {a & 0x0F, (a & 0xF0) >> 4, false}; break;
    case 8: c = {a & 0xFF, a >> 8, false}; break;
    case 16: c = {a & 0xFFFF, a >> 16, false}; break;
    default: break;
    }
    c.transparent = c.fg == c.bg;
    return c;
}

void fullwind()
{
    dseg.windx0 = dseg.windy0 = 0;
    dseg.windx1 = static_cast<int32_t>(static_cast<uint32_t>(dseg.scrwidth) / 8) - 1;
    // A zero row height (an installed font of height 0) fits no row.
    const uint32_t fh = static_cast<uint32_t>(dseg.fontheight);
    dseg.windy1 = fh == 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(dseg.scrheight) / fh) - 1;
}

void openo6()
{
    dseg.attrib = dseg.scrdepth <= 16 ? 7 : static_cast<int32_t>(0xFFAAAAAAu);
    dseg.penx = dseg.peny = 0;
    dseg.windmode = 0;
    fullwind();
}

void chout6(int32_t c)
{
    const Font font = fontFor(dseg.nowdev);
    const int32_t h = font.height;
    dseg.fontheight = h;
    TextColours colours = textColours(dseg.attrib, dseg.scrdepth);
    if (colours.transparent && dseg.scrdepth == 0)
        colours.fg |= 0x80;   // transparent text is combined with the screen by exclusive-or

    const uint8_t ch = static_cast<uint8_t>(c);
    if (ch == 13) {
        dseg.penx = wmul(dseg.windx0, 8);
        return;
    }
    if (ch == 10) {
        newLine(h, colours.bg);
        return;
    }
    if (dseg.penx > wmul(dseg.windx1, 8)) {
        if (dseg.windmode == 2)
            return;
        if (dseg.windmode == 1)
            dseg.penx = wmul(dseg.windx0, 8);
        else
            newLine(h, colours.bg);
    }
    if (dseg.windmode == 2 && dseg.peny > wmul(dseg.windy1, h))
        return;

    dseg.penx0 = dseg.penx;
    dseg.peny0 = dseg.peny;
    const Surface s = surface();
    if (!s.empty() && font.glyphs && font.rows > 0) {
        const uint8_t* glyph = font.glyphs + static_cast<size_t>(ch) * static_cast<size_t>(font.stride);
        withDepth(dseg.scrdepth, [&](auto px) { drawGlyph<decltype(px)>(s, glyph, font.rows, dseg.penx0, dseg.peny0, colours); });
    }
    dseg.penx = wadd(dseg.penx0, 8);
    dseg.peny = dseg.peny0;
    if (dseg.windmode == 0 && dseg.penx > wmul(dseg.windx1, 8))
        newLine(h, colours.bg);
}

void intr69(int32_t attribute) { dseg.attrib = attribute; }

void intr70(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode, int32_t clear)
{
    dseg.windx0 = x0;
    dseg.windy0 = y0;
    dseg.windx1 = x1;
    dseg.windy1 = y1;
    dseg.windmode = mode;
    const int32_t fh = dseg.fontheight;
    if (clear != 0) {
        const Surface s = surface();
        const uint32_t bg = textColours(dseg.attrib, dseg.scrdepth).bg;
        if (!s.empty())
            withDepth(dseg.scrdepth, [&](auto px) {
                fillRect<decltype(px)>(s, wmul(x0, 8), wmul(y0, fh), int64_t{wmul(wadd(x1, 1), 8)} - 1,
                                       int64_t{wmul(wadd(y1, 1), fh)} - 1, bg);
            });
    }
    dseg.penx = wmul(x0, 8);
    dseg.peny = wmul(y0, fh);
}

void intr72(int32_t col0, int32_t row0, int32_t col1, int32_t row1, int32_t attribute)
{
    const Surface s = surface();
    const int64_t fh = dseg.fontheight;
    if (s.empty() || fh <= 0)
        return;
    const TextColours c = textColours(attribute, dseg.scrdepth);
    // Only cells that reach the screen can change.
    const int64_t cLo = std::max<int64_t>(std::min(col0, col1), 0);
    const int64_t cHi = std::min<int64_t>(std::max(col0, col1), (s.width - 1) / 8);
    const int64_t rLo = std::max<int64_t>(std::min(row0, row1), 0);
    const int64_t rHi = std::min<int64_t>(std::max(row0, row1), (s.height - 1) / fh);
    withDepth(dseg.scrdepth, [&](auto px) {
        using Px = decltype(px);
        for (int64_t row = rLo; row <= rHi; ++row) {
            for (int64_t col = cLo; col <= cHi; ++col) {
                // The pixel near the cell's bottom-right corner is taken as its background.
                const int64_t rx = col * 8 + 7, ry = (row + 1) * fh - 2;
                uint32_t ref = 0;
                if (rx < s.width && ry >= 0 && ry < s.height) {
                    int64_t end = rx;
                    if (const uint8_t* p = s.span(ry, rx, end))
                        ref = Px::get(p);
                }
                const int64_t x1 = std::min(col * 8 + 7, s.width - 1);
                for (int64_t y = row * fh; y <= std::min((row + 1) * fh - 1, s.height - 1); ++y) {
                    int64_t end = x1;
                    uint8_t* p = s.span(y, col * 8, end);
                    if (!p)
                        continue;
                    for (int64_t x = col * 8; x <= end; ++x, p += s.bpp)
                        Px::put(p, Px::get(p) == ref ? c.bg : c.fg);
                }
            }
        }
    });
}

const uint8_t* intr91(int32_t slot)
{
    if (slot <= 0)
        return font16;
    return slot == 1 ? dseg.pfont8 : dseg.pfont14;
}

void intr92(int32_t height, const uint8_t* font)
{
    dseg.pfont16 = font;
    dseg.pfont16height = height;
    dseg.fontheight6 = dseg.fontheight = height;
}

} // namespace rt
