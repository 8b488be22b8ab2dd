#include "tests/reference/plain_render.h"

#include <cstdint>

#include "runtime/base/heap.h"
#include "runtime/base/int32.h"
#include "viewer/data/viewer_data.h"

namespace viewer::plain {

namespace {

// Brightness and texture coordinates travel down the edges and across the spans as 16.16
// fixed point: a signed 32-bit value holding value x 65536. Vertex coordinates, levels and
// texture coordinates enter that way, so they must lie within -32768..32767.
constexpr int32_t FracBits = 16;
constexpr int32_t One = 1 << FracBits;
constexpr int64_t CoordMin = -32768;
constexpr int64_t CoordMax = 32767;

// One edge crossing one row. `next` is the pool index of the next crossing of the row.
struct Crossing {
    int32_t next;
    int32_t x;
    int32_t shade;
    int32_t u;
    int32_t v;
};
static_assert(sizeof(Crossing) == 20, "a crossing is five 32-bit words");

constexpr int32_t ListEnd = INT32_MIN;   // 0x80000000 ends a row list
constexpr int32_t PoolCrossings = 10000;
constexpr int32_t PoolBytes = PoolCrossings * static_cast<int32_t>(sizeof(Crossing));

enum class PixelMode { Shaded, Solid, ShadowAware };

bool IsLevel(int32_t level) { return level >= 0 && level < ShadeLevels; }

// Texture coordinates of every vertex inside the texture: together with levels inside the
// table, this keeps every interpolated look-up inside Texture and ShadeTable.
bool TexCoordsInside(const int32_t* TexCoords, int32_t n)
{
    for (int32_t k = 0; k < n; ++k) {
        int32_t u = TexCoords[1 + 2 * k];
        int32_t v = TexCoords[2 + 2 * k];
        if (u < 0 || u >= TextureWidth || v < 0 || v >= TextureHeight)
            return false;
    }
    return true;
}

// The scratch storage and arguments that the edge walk shares with DrawPolygon.
struct EdgeTable {
    int32_t originX;
    int32_t originY;
    const int32_t* points;
    const int32_t* shades;
    const int32_t* texCoords;
    int32_t firstRow;    // first row with a list (the first row drawn)
    int32_t lastRow;     // last row with a list
    int32_t* heads;      // one list head per row firstRow..lastRow
    Crossing* pool;
    int32_t used;
};

// Adds the crossings of the edge from the vertex whose x is at Points[a] to the one at
// Points[b]: one per row from the upper endpoint's row to the row above the lower one.
// Rows outside the frame are never drawn, so only the rows that have lists get crossings.
void AddEdge(EdgeTable& t, int32_t a, int32_t b)
{
    int32_t x0 = t.originX + t.points[a], y0 = t.originY + t.points[a + 1];
    int32_t s0 = t.shades[a / 2], tu0 = t.texCoords[a], tv0 = t.texCoords[a + 1];
    int32_t x1 = t.originX + t.points[b], y1 = t.originY + t.points[b + 1];
    int32_t s1 = t.shades[b / 2], tu1 = t.texCoords[b], tv1 = t.texCoords[b + 1];
    if (y0 > y1) {
        int32_t tmp;
        tmp = x0, x0 = x1, x1 = tmp;
        tmp = y0, y0 = y1, y1 = tmp;
        tmp = s0, s0 = s1, s1 = tmp;
        tmp = tu0, tu0 = tu1, tu1 = tmp;
        tmp = tv0, tv0 = tv1, tv1 = tmp;
    }
    int32_t dy = y1 - y0;
    if (dy == 0)
        return;

    // A difference of more than 32767 columns wraps in 16.16, as the 32-bit machine did.
    int32_t X = x0 * One, dX = rt::wmul(x1 - x0, One) / dy;
    int32_t S = rt::wmul(s0, One), dS = rt::wmul(rt::wsub(s1, s0), One) / dy;
    int32_t U = rt::wmul(tu0, One), dU = rt::wsub(rt::wmul(tu1, One), U) / dy;
    int32_t V = rt::wmul(tv0, One), dV = rt::wsub(rt::wmul(tv1, One), V) / dy;

    int32_t yFrom = y0, yTo = y1 - 1;
    if (yFrom < t.firstRow) {
        // Stepping k rows at once wraps exactly as k single steps would.
        int32_t k = t.firstRow - yFrom;
        X = rt::wadd(X, rt::wmul(k, dX));
        S = rt::wadd(S, rt::wmul(k, dS));
        U = rt::wadd(U, rt::wmul(k, dU));
        V = rt::wadd(V, rt::wmul(k, dV));
        yFrom = t.firstRow;
    }
    if (yTo > t.lastRow)
        yTo = t.lastRow;

    for (int32_t y = yFrom; y <= yTo; ++y) {
        if (t.used == PoolCrossings)
            return;   // only a polygon of more than 20 vertices can get here
        int32_t x = X / One;   // truncates toward zero: -1.5 gives -1
        int32_t id = t.used++;
        Crossing& c = t.pool[id];
        c.x = x;
        c.shade = S;
        c.u = U;
        c.v = V;
        // Behind every crossing with an equal x, so equal x keep the order of the edges.
        int32_t* link = &t.heads[y - t.firstRow];
        while (*link != ListEnd && t.pool[*link].x <= x)
            link = &t.pool[*link].next;
        c.next = *link;
        *link = id;
        X = rt::wadd(X, dX);
        S = rt::wadd(S, dS);
        U = rt::wadd(U, dU);
        V = rt::wadd(V, dV);
    }
}

inline uint32_t Whole(int32_t fixed) { return static_cast<uint32_t>(fixed) >> FracBits; }

} // namespace

void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords)
{
    int32_t n = Points[0];
    PixelMode mode = Shades[2] < 0 ? PixelMode::ShadowAware
                   : Shades[0] == ShadowColour ? PixelMode::Solid
                                               : PixelMode::Shaded;

    // Vertical extent. A vertex outside the 16.16 range has no defined picture: the polygon
    // is skipped whole.
    int32_t ymin = 100000, ymax = -100000;
    for (int32_t k = 0; k < n; ++k) {
        int64_t x = int64_t{Points[1 + 2 * k]} + OriginX;
        int64_t y = int64_t{Points[2 + 2 * k]} + OriginY;
        if (x < CoordMin || x > CoordMax || y < CoordMin || y > CoordMax)
            return;
        if (y > ymax)
            ymax = static_cast<int32_t>(y);
        if (y < ymin)
            ymin = static_cast<int32_t>(y);
    }
    if (ymax < 0 || ymin >= ViewSize)
        return;

    // Levels and texture coordinates outside their tables would send the look-ups outside
    // ShadeTable and Texture: such a polygon is skipped too.
    int32_t litLevel = Shades[0], shadowLevel = Shades[1];
    if (mode == PixelMode::ShadowAware) {
        if (!IsLevel(litLevel) || !IsLevel(shadowLevel) || !TexCoordsInside(TexCoords, n))
            return;
    } else if (mode == PixelMode::Shaded) {
        for (int32_t k = 0; k < n; ++k)
            if (!IsLevel(Shades[k]))
                return;
        if (!TexCoordsInside(TexCoords, n))
            return;
    }

    rt::HeapFrame frame;
    EdgeTable t{};
    t.originX = OriginX;
    t.originY = OriginY;
    t.points = Points;
    t.shades = Shades;
    t.texCoords = TexCoords;
    t.firstRow = ymin < 0 ? 0 : ymin;
    t.lastRow = ymax >= ViewSize ? ViewSize - 1 : ymax;
    int32_t rows = t.lastRow - t.firstRow + 1;
    t.heads = reinterpret_cast<int32_t*>(rt::intr3(rows * 4));
    t.pool = reinterpret_cast<Crossing*>(rt::intr3(PoolBytes));
    if (!t.heads || !t.pool)
        return;   // out of memory with its trap off: nothing to draw into
    for (int32_t r = 0; r < rows; ++r)
        t.heads[r] = ListEnd;

    for (int32_t k = 0; k < n - 1; ++k)
        AddEdge(t, 1 + 2 * k, 3 + 2 * k);
    AddEdge(t, 2 * n - 1, 1);

    const uint8_t* litRow = mode == PixelMode::ShadowAware ? ShadeTable[litLevel] : nullptr;
    const uint8_t* shadowRow = mode == PixelMode::ShadowAware ? ShadeTable[shadowLevel] : nullptr;
    // The gradients of a one-pixel span are those of the span before it; they are never used.
    int32_t dS = 0, dU = 0, dV = 0;
    for (int32_t y = t.firstRow; y <= t.lastRow; ++y) {
        uint8_t* row = BackBuffer[y];
        int32_t next = t.heads[y - t.firstRow];
        while (next != ListEnd) {
            const Crossing& L = t.pool[next];
            if (L.next == ListEnd)
                break;   // an unpaired last crossing draws nothing
            const Crossing& R = t.pool[L.next];
            next = R.next;
            int32_t xl = L.x, xr = R.x;
            if (xr < 0 || xl >= ViewSize)
                break;   // this span and the rest of the row are off the frame
            int32_t w = xr - xl;
            if (w != 0) {
                dS = rt::wsub(R.shade, L.shade) / w;
                dU = rt::wsub(R.u, L.u) / w;
                dV = rt::wsub(R.v, L.v) / w;
            }
            int32_t s = L.shade, u = L.u, v = L.v;
            if (xl < 0) {
                s = rt::wsub(s, rt::wmul(xl, dS));
                u = rt::wsub(u, rt::wmul(xl, dU));
                v = rt::wsub(v, rt::wmul(xl, dV));
                xl = 0;
            }
            if (xr >= ViewSize)
                xr = ViewSize - 1;

            // Checked levels and texture coordinates keep s, u and v between the values at
            // the vertices, so the sums below stay far from overflow.
            switch (mode) {
            case PixelMode::Shaded:
                for (int32_t x = xl; x <= xr; ++x) {
                    uint8_t texel = Texture[Whole(v) * TextureWidth + Whole(u)];
                    row[x] = ShadeTable[Whole(s)][texel];
                    s += dS;
                    u += dU;
                    v += dV;
                }
                break;
            case PixelMode::Solid:
                for (int32_t x = xl; x <= xr; ++x)
                    row[x] = ShadowColour;
                break;
            case PixelMode::ShadowAware:
                for (int32_t x = xl; x <= xr; ++x) {
                    const uint8_t* shade = row[x] == ShadowColour ? shadowRow : litRow;
                    uint8_t texel = Texture[Whole(v) * TextureWidth + Whole(u)];
                    row[x] = shade[texel];
                    u += dU;
                    v += dV;
                }
                break;
            }
        }
    }
}

} // namespace viewer::plain
