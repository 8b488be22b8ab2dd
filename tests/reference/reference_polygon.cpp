/*
 * Fills one polygon into the 480 by 480 part of the back frame. Each edge is first walked downward
 * and leaves one crossing per row in a list sorted by x. Only when the lists are complete is each
 * row drawn, between the crossings taken in pairs, with shade and texture coordinates stepped in
 * 16.16 fixed point. Texture and shade reads go through checks that abort the program on an index
 * outside the table.
 */
#include "tests/reference/reference_polygon.h"

#include "tests/reference/no_coverage.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace reference {

namespace {

constexpr int32_t View = 480;
constexpr int32_t TextureRow = 640;
constexpr size_t TextureBytes = 640 * 480;
constexpr int32_t Levels = 192;
constexpr int32_t ListEnd = INT32_MIN;
constexpr uint8_t Shadow = 255;

// Every result is taken modulo 2^32, as the 32-bit machine's registers hold it.
int32_t w32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// The operands are widened first, so no signed overflow occurs and the result wraps:
// add(2147483647, 1) gives -2147483648.
int32_t add(int32_t a, int32_t b) { return w32(int64_t{a} + b); }
int32_t sub(int32_t a, int32_t b) { return w32(int64_t{a} - b); }
int32_t mul(int32_t a, int32_t b) { return w32(int64_t{a} * b); }
// Signed division truncated toward zero (the divisors here are at least 1).
int32_t quot(int32_t a, int32_t b) { return w32(int64_t{a} / b); }
// The shift is unsigned, so -1 gives 65535; as a shade level that is past the table and stops the
// run.
uint32_t whole(int32_t fixed) { return static_cast<uint32_t>(fixed) >> 16; }

// next is an index into the pool, or ListEnd. x is a whole column, while shade, u and v keep their
// 16 fraction bits.
struct Crossing {
    int32_t next, x, shade, u, v;
};

[[noreturn]] void outside(const char* what, long index)
{
    // A polygon inside the limits reached outside a table: the rules themselves would read
    // out of bounds there, which the fuzz run must report.
    std::fprintf(stderr, "reference polygon: %s index %ld outside its table\n", what, index);
    std::abort();
}

NO_COVERAGE uint8_t texel(const Frame& f, int32_t u, int32_t v)
{
    // Only the combined index is checked: u 640 in row 0 reads the first texel of row 1, and
    // 307200 is the first index refused.
    uint64_t at = uint64_t{whole(v)} * TextureRow + whole(u);
    if (at >= TextureBytes)
        outside("texture", static_cast<long>(at));
    return f.texture[at];
}

NO_COVERAGE uint8_t shaded(const Frame& f, uint32_t level, uint8_t t)
{
    if (level >= Levels)
        outside("shade level", static_cast<long>(level));
    return f.shade[level][t];
}

} // namespace

NO_COVERAGE void ReferencePolygon(Frame f, int32_t originX, int32_t originY, const int32_t* points,
                                   const int32_t* shades, const int32_t* texCoords)
{
    const int32_t n = points[0];
    enum class Mode { ShadowAware, Solid, Shaded };
    // The sign of the third shade is tested first, so it wins even when the first shade is 255. In
    // ShadowAware mode the first two shades are levels for the whole polygon, not for its corners.
    const Mode mode = shades[2] < 0 ? Mode::ShadowAware : shades[0] == Shadow ? Mode::Solid : Mode::Shaded;

    int32_t ymin = 100000, ymax = -100000;
    for (int32_t k = 0; k < n; ++k) {
        int32_t y = add(points[2 + 2 * k], originY);
        if (y > ymax)
            ymax = y;
        if (y < ymin)
            ymin = y;
    }
    if (ymax < 0 || ymin >= View)
        return;

    // Rows outside the frame are never drawn and their crossings meet no others, so only
    // the frame's rows keep lists; the edge walk still steps through every row.
    const int32_t first = ymin < 0 ? 0 : ymin;
    const int32_t last = ymax >= View ? View - 1 : ymax;
    std::vector<int32_t> heads(static_cast<size_t>(last - first) + 1, ListEnd);
    std::vector<Crossing> pool;

    // a and b are positions of a vertex's x in points and texCoords, whose element 0 is no
    // coordinate; halving gives the vertex number, so 1, 3, 5 become 0, 1, 2.
    auto addEdge = [&](int32_t a, int32_t b) {
        int32_t x0 = add(originX, points[a]), y0 = add(originY, points[a + 1]);
        int32_t s0 = shades[a / 2], tu0 = texCoords[a], tv0 = texCoords[a + 1];
        int32_t x1 = add(originX, points[b]), y1 = add(originY, points[b + 1]);
        int32_t s1 = shades[b / 2], tu1 = texCoords[b], tv1 = texCoords[b + 1];
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            std::swap(s0, s1);
            std::swap(tu0, tu1);
            std::swap(tv0, tv1);
        }
        int32_t dy = sub(y1, y0);
        if (dy == 0)
            return;
        // From x 10 to x 13 over 2 rows, dX is 196608 / 2 = 98304, so the crossings fall at 10 and
        // 11 (11.5 cut down).
        int32_t X = mul(x0, 65536), dX = quot(mul(sub(x1, x0), 65536), dy);
        int32_t S = mul(s0, 65536), dS = quot(mul(sub(s1, s0), 65536), dy);
        int32_t U = mul(tu0, 65536), dU = quot(sub(mul(tu1, 65536), U), dy);
        int32_t V = mul(tv0, 65536), dV = quot(sub(mul(tv1, 65536), V), dy);
        // The bottom row is left out, so a vertex where one edge ends and the next goes on
        // downward is counted once.
        for (int32_t y = y0; y < y1; ++y) {
            if (y >= first && y <= last) {
                pool.push_back(Crossing{ListEnd, X / 65536, S, U, V});
                int32_t id = static_cast<int32_t>(pool.size() - 1);
                // In front of the first crossing whose x is greater.
                int32_t* link = &heads[static_cast<size_t>(y - first)];
                // Equal x values stay in the order the edges were added. The link may point into
                // the pool, so the walk has to come after push_back, which can move the pool.
                while (*link != ListEnd && pool[*link].x <= pool[id].x)
                    link = &pool[*link].next;
                pool[id].next = *link;
                *link = id;
            }
            X = add(X, dX);
            S = add(S, dS);
            U = add(U, dU);
            V = add(V, dV);
        }
    };
    for (int32_t k = 0; k < n - 1; ++k)
        addEdge(1 + 2 * k, 3 + 2 * k);
    // The closing edge: with 4 vertices the loop joins 1-3, 3-5 and 5-7, and this call joins 7-1.
    addEdge(2 * n - 1, 1);

    int32_t dS = 0, dU = 0, dV = 0;
    for (int32_t y = first; y <= last; ++y) {
        int32_t at = heads[static_cast<size_t>(y - first)];
        while (at != ListEnd) {
            const Crossing L = pool[at];
            if (L.next == ListEnd)
                break;
            const Crossing R = pool[L.next];
            int32_t xl = L.x, xr = R.x;
            if (xr < 0 || xl >= View)
                break;
            int32_t w = sub(xr, xl);
            if (w != 0) {
                // The steps use the full width, before clipping, so that cutting a span at the
                // frame's edge does not change its gradient. A span of width 0 needs none: its
                // single pixel takes the left crossing's values.
                dS = quot(sub(R.shade, L.shade), w);
                dU = quot(sub(R.u, L.u), w);
                dV = quot(sub(R.v, L.v), w);
            }
            int32_t s = L.shade, u = L.u, v = L.v;
            if (xl < 0) {
                // xl is negative here, so subtracting moves forward: xl -3 with a step of 100 adds
                // 300.
                s = sub(s, mul(xl, dS));
                u = sub(u, mul(xl, dU));
                v = sub(v, mul(xl, dV));
                xl = 0;
            }
            if (xr >= View)
                xr = View - 1;
            for (int32_t x = xl; x <= xr; ++x) {
                uint8_t& pixel = f.back[y][x];
                if (mode == Mode::Solid) {
                    pixel = Shadow;
                } else if (mode == Mode::ShadowAware) {
                    // The level depends on what the pixel holds before it is overwritten, so it
                    // must be read first.
                    int32_t level = pixel == Shadow ? shades[1] : shades[0];
                    pixel = shaded(f, static_cast<uint32_t>(level), texel(f, u, v));
                    u = add(u, dU);
                    v = add(v, dV);
                } else {
                    pixel = shaded(f, whole(s), texel(f, u, v));
                    s = add(s, dS);
                    u = add(u, dU);
                    v = add(v, dV);
                }
            }
            at = R.next;
        }
    }
}

} // namespace reference
