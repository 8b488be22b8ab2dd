#include "viewer/render/rasterizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <vtgfx/memory.h>
#include <vtgfx/int32.h>

#include "viewer/data/viewer_data.h"
#include "viewer/render/quotient.h"

namespace viewer {

namespace {

// Brightness and texture coordinates travel down the edges and across the spans as 16.16
// fixed point: a signed 32-bit value holding value x 65536. Vertex coordinates, levels and
// texture coordinates enter that way, so they must lie within -32768..32767 (InFixedRange).
constexpr int32_t FracBits = 16;
constexpr int32_t One = 1 << FracBits;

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

// The values a mode interpolates: solid needs x alone, shadow-aware no brightness.
enum class PixelMode { Shaded, Solid, ShadowAware };

// ---- The input checks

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

// What a polygon that passed its checks draws with: its mode, its rows and the constant
// levels of the shadow-aware mode.
struct Checked {
    PixelMode mode;
    int32_t firstRow, lastRow;   // the polygon's rows within the band
    int32_t litLevel, shadowLevel;
};

// The input checks: false for a polygon that draws nothing, because it lies wholly above
// or below the band, or because it has no defined picture (a vertex outside the 16.16
// range, a level outside ShadeTable or a texture coordinate outside Texture, which would
// send the look-ups outside their tables).
bool CheckPolygon(const RowBand& band, int32_t OriginX, int32_t OriginY, const int32_t* Points,
                  const int32_t* Shades, const int32_t* TexCoords, Checked& out)
{
    const int32_t n = Points[0];
    out.mode = Shades[2] < 0 ? PixelMode::ShadowAware
             : Shades[0] == ShadowColour ? PixelMode::Solid
                                         : PixelMode::Shaded;
    int32_t ymin = 100000, ymax = -100000;
    for (int32_t k = 0; k < n; ++k) {
        int64_t x = int64_t{Points[1 + 2 * k]} + OriginX;
        int64_t y = int64_t{Points[2 + 2 * k]} + OriginY;
        if (!InFixedRange(x) || !InFixedRange(y))
            return false;
        if (y > ymax)
            ymax = static_cast<int32_t>(y);
        if (y < ymin)
            ymin = static_cast<int32_t>(y);
    }
    if (ymax < band.first || ymin > band.last)
        return false;
    out.firstRow = ymin < band.first ? band.first : ymin;
    out.lastRow = ymax > band.last ? band.last : ymax;
    out.litLevel = Shades[0];
    out.shadowLevel = Shades[1];
    switch (out.mode) {
    case PixelMode::ShadowAware:
        return IsLevel(out.litLevel) && IsLevel(out.shadowLevel) && TexCoordsInside(TexCoords, n);
    case PixelMode::Shaded:
        for (int32_t k = 0; k < n; ++k)
            if (!IsLevel(Shades[k]))
                return false;
        return TexCoordsInside(TexCoords, n);
    case PixelMode::Solid:
        break;
    }
    return true;
}

// ---- The edge table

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
    PixelMode mode;      // what the crossings carry besides x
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
    // Values the mode never reads stay 0, which saves their divisions.
    const Divider perRow(dy);
    int32_t X = x0 * One, dX = perRow(rt::wmul(x1 - x0, One));
    int32_t S = 0, dS = 0, U = 0, dU = 0, V = 0, dV = 0;
    if (t.mode != PixelMode::Solid) {
        U = rt::wmul(tu0, One), dU = perRow(rt::wsub(rt::wmul(tu1, One), U));
        V = rt::wmul(tv0, One), dV = perRow(rt::wsub(rt::wmul(tv1, One), V));
    }
    if (t.mode == PixelMode::Shaded)
        S = rt::wmul(s0, One), dS = perRow(rt::wmul(rt::wsub(s1, s0), One));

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

    // The table's fields in locals: the compiler must assume that a crossing's store could
    // change them otherwise, and would load them again for every row.
    Crossing* const pool = t.pool;
    int32_t* const heads = t.heads;
    const int32_t firstRow = t.firstRow;
    int32_t used = t.used;
    if (yTo - yFrom + 1 > PoolCrossings - used)
        yTo = yFrom + (PoolCrossings - used) - 1;   // only a polygon of more than 20 vertices
    for (int32_t y = yFrom; y <= yTo; ++y) {
        const int32_t x = X / One;   // truncates toward zero: -1.5 gives -1
        const int32_t id = used++;
        Crossing& c = pool[id];
        c.x = x;
        c.shade = S;
        c.u = U;
        c.v = V;
        // Behind every crossing with an equal x, so equal x keep the order of the edges.
        int32_t* link = &heads[y - firstRow];
        while (*link != ListEnd && pool[*link].x <= x)
            link = &pool[*link].next;
        c.next = *link;
        *link = id;
        X = rt::wadd(X, dX);
        S = rt::wadd(S, dS);
        U = rt::wadd(U, dU);
        V = rt::wadd(V, dV);
    }
    t.used = used;
}

// The table of a checked polygon: a list head per row of the frame that it covers, in the
// scratch storage, and the crossings of its edges in the order the polygon gives them,
// closing with the edge from the last vertex to the first.
bool BuildEdgeTable(EdgeTable& t, const Checked& c, int32_t OriginX, int32_t OriginY, const int32_t* Points,
                    const int32_t* Shades, const int32_t* TexCoords)
{
    t.originX = OriginX;
    t.originY = OriginY;
    t.points = Points;
    t.shades = Shades;
    t.texCoords = TexCoords;
    t.mode = c.mode;
    t.firstRow = c.firstRow;
    t.lastRow = c.lastRow;
    const int32_t rows = t.lastRow - t.firstRow + 1;
    uint8_t* heads;
    uint8_t* pool;
    if (!ReserveScratch(rows, heads, pool))
        return false;
    t.heads = reinterpret_cast<int32_t*>(heads);
    t.pool = reinterpret_cast<Crossing*>(pool);
    for (int32_t r = 0; r < rows; ++r)
        t.heads[r] = ListEnd;

    const int32_t n = Points[0];
    for (int32_t k = 0; k < n - 1; ++k)
        AddEdge(t, 1 + 2 * k, 3 + 2 * k);
    AddEdge(t, 2 * n - 1, 1);
    return true;
}

// ---- The span loops

inline uint32_t Whole(int32_t fixed) { return static_cast<uint32_t>(fixed) >> FracBits; }


// The span loops. Each takes the tables it reads into locals once per span: a byte store
// could alias the global pointers, which the compiler would otherwise load again for
// every pixel. Checked levels and texture coordinates keep s, u and v between the values
// at the vertices, so the sums stay far from overflow.
void ShadedSpan(uint8_t* out, int32_t count, int32_t s, int32_t u, int32_t v, int32_t dS, int32_t dU, int32_t dV)
{
    const uint8_t* const texture = Texture;
    const uint8_t* const* const shade = ShadeTable;
    // Two pixels a turn: the turn's own count and test are a fair part of a pixel's work.
#pragma GCC unroll 2
    for (int32_t i = 0; i < count; ++i) {
        out[i] = shade[Whole(s)][texture[Whole(v) * TextureWidth + Whole(u)]];
        s += dS;
        u += dU;
        v += dV;
    }
}

void ShadowAwareSpan(uint8_t* out, int32_t count, int32_t u, int32_t v, int32_t dU, int32_t dV,
                     const uint8_t* lit, const uint8_t* shadow)
{
    const uint8_t* const texture = Texture;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* shade = out[i] == ShadowColour ? shadow : lit;
        out[i] = shade[texture[Whole(v) * TextureWidth + Whole(u)]];
        u += dU;
        v += dV;
    }
}

// The shadow mark over count bytes, 16 or fewer at a time: short spans are most of them,
// and overlapping stores of the same bytes leave what single ones would.
inline void FillShadow(uint8_t* out, int32_t count)
{
    constexpr uint64_t Marks = 0x0101010101010101u * ShadowColour;
    if (count >= 8) {
        uint8_t* const end = out + count;
        for (; out + 16 <= end; out += 16) {
            std::memcpy(out, &Marks, 8);
            std::memcpy(out + 8, &Marks, 8);
        }
        if (out + 8 <= end) {
            std::memcpy(out, &Marks, 8);
            out += 8;
        }
        if (out < end)
            std::memcpy(end - 8, &Marks, 8);
    } else if (count >= 4) {
        std::memcpy(out, &Marks, 4);
        std::memcpy(out + count - 4, &Marks, 4);
    } else {
        for (int32_t i = 0; i < count; ++i)
            out[i] = ShadowColour;
    }
}

// Spans of up to 16 pixels that start at least 16 bytes before the row's end are marked with
// one 16-byte read and write, the bytes past the span kept: no branch on the span's length.
// The bytes of a row belong to the thread that draws it.
constexpr int32_t WideSpan = 16;

struct SpanMasks {
    uint8_t lane[WideSpan + 1][WideSpan];   // [n]: 0xFF in the first n bytes
};

constexpr SpanMasks MakeSpanMasks()
{
    SpanMasks m{};
    for (int32_t n = 0; n <= WideSpan; ++n)
        for (int32_t i = 0; i < n; ++i)
            m.lane[n][i] = 0xFF;
    return m;
}

inline constexpr SpanMasks Masks = MakeSpanMasks();

inline void MarkShort(uint8_t* out, int32_t count)
{
    static_assert(ShadowColour == 0xFF, "the mark is every bit of a byte set");
    uint64_t bytes[2], mask[2];
    std::memcpy(bytes, out, sizeof bytes);
    std::memcpy(mask, Masks.lane[count], sizeof mask);
    bytes[0] |= mask[0];
    bytes[1] |= mask[1];
    std::memcpy(out, bytes, sizeof bytes);
}

// The span from crossing L to crossing R of a row, clipped to the frame; false when it lies
// wholly off the frame, which ends the row: the remaining crossings are not examined. A
// mode's loop gets only the gradients it uses.
template <PixelMode Mode, typename C>
inline bool DrawSpan(uint8_t* row, const C& L, const C& R, const uint8_t* lit, const uint8_t* shadow)
{
    int32_t xl = L.x, xr = R.x;
    if (xr < 0 || xl >= ViewSize)
        return false;
    const int32_t w = xr - xl;
    const int32_t skip = xl < 0 ? -xl : 0;   // columns left of the frame
    if (xr >= ViewSize)
        xr = ViewSize - 1;
    xl += skip;
    const int32_t n = xr - xl + 1;
    if constexpr (Mode == PixelMode::Solid) {
        if (n <= WideSpan && xl <= ViewSize - WideSpan)
            MarkShort(row + xl, n);
        else
            FillShadow(row + xl, n);
    } else {
        // A one-pixel span (w = 0) draws with the left crossing's values alone.
        int32_t dS = 0, dU = 0, dV = 0;
        if (w != 0) {
            const Divider perColumn(w);
            dU = perColumn(rt::wsub(R.u, L.u));
            dV = perColumn(rt::wsub(R.v, L.v));
            if constexpr (Mode == PixelMode::Shaded)
                dS = perColumn(rt::wsub(R.shade, L.shade));
        }
        int32_t s = L.shade, u = L.u, v = L.v;
        if (skip != 0) {   // the values the gradients give at column 0
            s = rt::wadd(s, rt::wmul(skip, dS));
            u = rt::wadd(u, rt::wmul(skip, dU));
            v = rt::wadd(v, rt::wmul(skip, dV));
        }
        if constexpr (Mode == PixelMode::ShadowAware)
            ShadowAwareSpan(row + xl, n, u, v, dU, dV, lit, shadow);
        else
            ShadedSpan(row + xl, n, s, u, v, dS, dU, dV);
    }
    return true;
}

// The rows of the table, their crossings in pairs: each pair is one span.
template <PixelMode Mode>
void DrawListSpans(const EdgeTable& t, const Checked& c)
{
    const uint8_t* lit = Mode == PixelMode::ShadowAware ? ShadeTable[c.litLevel] : nullptr;
    const uint8_t* shadow = Mode == PixelMode::ShadowAware ? ShadeTable[c.shadowLevel] : nullptr;
    // In locals, as the pixels' byte stores could change them for all the compiler knows.
    const Crossing* const pool = t.pool;
    const int32_t* const heads = t.heads;
    uint8_t* const* const back = BackBuffer;
    const int32_t first = t.firstRow, last = t.lastRow;
    for (int32_t y = first; y <= last; ++y) {
        uint8_t* row = back[y];
        int32_t next = heads[y - first];
        while (next != ListEnd) {
            const Crossing& L = pool[next];
            if (L.next == ListEnd)
                break;   // an unpaired last crossing draws nothing
            const Crossing& R = pool[L.next];
            next = R.next;
            if (!DrawSpan<Mode>(row, L, R, lit, shadow))
                break;
        }
    }
}

void DrawSpans(const EdgeTable& t, const Checked& c)
{
    switch (c.mode) {
    case PixelMode::Shaded: return DrawListSpans<PixelMode::Shaded>(t, c);
    case PixelMode::Solid: return DrawListSpans<PixelMode::Solid>(t, c);
    case PixelMode::ShadowAware: return DrawListSpans<PixelMode::ShadowAware>(t, c);
    }
}

// ---- Polygons of at most four vertices: fixed rows of crossings

// Each edge crosses a row at most once, so a polygon of at most four vertices has at most
// four crossings in a row: they are kept per row in a small array, in the order of the
// edges, and sorted as the lists would keep them when the row is drawn. The storage belongs
// to the drawing thread; the heap is not touched.
constexpr int32_t SmallVertices = 4;

struct SmallCrossing {
    int32_t x, shade, u, v;
};

struct SmallRows {
    uint8_t count[ViewSize];
    SmallCrossing at[ViewSize][SmallVertices];
    int32_t x[ViewSize][SmallVertices];   // the solid mode's crossings, which carry x alone
};

thread_local SmallRows smallRows;

// One polygon's vertices with the origin added, and the part of SmallRows it fills.
struct SmallPolygon {
    int32_t n;
    // The caller's array, read where it lies: copied whole, it would be read in wider words
    // than were just stored into it, which the processor cannot forward.
    const PolygonVertex* const* at;
    int32_t top;        // the first vertex of the least y
    int32_t bottom;     // the greatest y
    int32_t firstRow, lastRow;
    SmallRows* rows;
};

// The polygon's vertices at[0..n-1], its top vertex and bottom row.
inline void TakeVertices(SmallPolygon& p, int32_t n, const PolygonVertex* const* at)
{
    p.n = n;
    p.at = at;
    p.top = 0;
    p.bottom = INT32_MIN;
    int32_t least = INT32_MAX;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t y = at[k]->y;
        if (y < least)
            least = y, p.top = k;
        p.bottom = std::max(p.bottom, y);
    }
}

// The walk of an edge down its rows, as AddEdge makes it: x, brightness and texture
// coordinates in 16.16 at the current row, and their steps from row to row. Values the mode
// never reads stay 0, which saves their divisions.
struct EdgeWalk {
    int32_t X, S, U, V, dX, dS, dU, dV;
};

// The walk of the edge from the upper vertex a to the lower vertex b (a.y < b.y), started at
// row y: stepping k rows at once wraps exactly as k single steps would.
template <PixelMode Mode>
inline EdgeWalk StartEdge(const PolygonVertex& a, const PolygonVertex& b, int32_t y)
{
    const Divider perRow(b.y - a.y);
    EdgeWalk e{};
    e.X = a.x * One, e.dX = perRow(rt::wmul(b.x - a.x, One));
    if constexpr (Mode != PixelMode::Solid) {
        e.U = rt::wmul(a.u, One), e.dU = perRow(rt::wsub(rt::wmul(b.u, One), e.U));
        e.V = rt::wmul(a.v, One), e.dV = perRow(rt::wsub(rt::wmul(b.v, One), e.V));
    }
    if constexpr (Mode == PixelMode::Shaded)
        e.S = rt::wmul(a.s, One), e.dS = perRow(rt::wmul(rt::wsub(b.s, a.s), One));
    if (y != a.y) {
        const int32_t k = y - a.y;
        e.X = rt::wadd(e.X, rt::wmul(k, e.dX));
        e.S = rt::wadd(e.S, rt::wmul(k, e.dS));
        e.U = rt::wadd(e.U, rt::wmul(k, e.dU));
        e.V = rt::wadd(e.V, rt::wmul(k, e.dV));
    }
    return e;
}

// X / One truncates toward zero: -1.5 gives -1.
inline int32_t Column(int32_t X) { return X / One; }

// The walk one row down: only the values the mode reads.
template <PixelMode Mode>
inline void Step(EdgeWalk& e)
{
    e.X = rt::wadd(e.X, e.dX);
    if constexpr (Mode == PixelMode::Shaded)
        e.S = rt::wadd(e.S, e.dS);
    if constexpr (Mode != PixelMode::Solid) {
        e.U = rt::wadd(e.U, e.dU);
        e.V = rt::wadd(e.V, e.dV);
    }
}

// The crossings of the edge from vertex a to vertex b, as AddEdge makes them.
template <PixelMode Mode>
inline void AddSmallEdge(const SmallPolygon& p, int32_t a, int32_t b)
{
    if (p.at[a]->y > p.at[b]->y) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    const int32_t y0 = p.at[a]->y, y1 = p.at[b]->y;
    if (y0 == y1)
        return;
    int32_t yFrom = y0, yTo = y1 - 1;
    if (yTo < p.firstRow || yFrom > p.lastRow)
        return;   // no row of the band: the edge adds nothing there
    if (yFrom < p.firstRow)
        yFrom = p.firstRow;
    if (yTo > p.lastRow)
        yTo = p.lastRow;
    EdgeWalk e = StartEdge<Mode>(*p.at[a], *p.at[b], yFrom);
    // In the order of the edges; the row is sorted when it is drawn. Entry r of the storage
    // is row firstRow + r.
    uint8_t* const count = p.rows->count;
    const int32_t first = p.firstRow;
    if constexpr (Mode == PixelMode::Solid) {
        int32_t(*const xs)[SmallVertices] = p.rows->x;
        for (int32_t y = yFrom; y <= yTo; ++y) {
            xs[y - first][count[y - first]++] = Column(e.X);
            Step<Mode>(e);
        }
        return;
    }
    SmallCrossing(*const at)[SmallVertices] = p.rows->at;
    for (int32_t y = yFrom; y <= yTo; ++y) {
        at[y - first][count[y - first]++] = SmallCrossing{Column(e.X), e.S, e.U, e.V};
        Step<Mode>(e);
    }
}

// The crossings of a row by x, equal x in the order of their edges: the order in which the
// lists keep them, each crossing going in behind those with an x not greater than its own.
// Rows of two crossings (nearly every row of a convex polygon) are ordered in place: the
// result points at the crossings in their order.
inline const SmallCrossing* const* SortRow(const SmallCrossing* in, int32_t count, const SmallCrossing** order)
{
    if (count == 2) {
        const bool swap = in[1].x < in[0].x;
        order[0] = in + (swap ? 1 : 0);
        order[1] = in + (swap ? 0 : 1);
        return order;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t k = i;
        while (k > 0 && order[k - 1]->x > in[i].x) {
            order[k] = order[k - 1];
            --k;
        }
        order[k] = in + i;
    }
    return order;
}

// The solid mode's rows: crossings of equal x are alike there, so any sort by x gives the
// lists' spans.
void DrawSolidSpans(const SmallPolygon& p)
{
    uint8_t* const* const back = BackBuffer;
    const SmallRows& rows = *p.rows;
    for (int32_t y = p.firstRow; y <= p.lastRow; ++y) {
        const int32_t r = y - p.firstRow;
        const int32_t count = rows.count[r];
        int32_t x[SmallVertices];
        for (int32_t i = 0; i < count; ++i) {
            int32_t k = i;
            const int32_t v = rows.x[r][i];
            for (; k > 0 && x[k - 1] > v; --k)
                x[k] = x[k - 1];
            x[k] = v;
        }
        struct X {
            int32_t x;
        };
        for (int32_t i = 0; i + 1 < count; i += 2)   // an unpaired last crossing draws nothing
            if (!DrawSpan<PixelMode::Solid>(back[y], X{x[i]}, X{x[i + 1]}, nullptr, nullptr))
                break;
    }
}

template <PixelMode Mode>
void DrawSmallSpans(const SmallPolygon& p, const uint8_t* lit, const uint8_t* shadow)
{
    uint8_t* const* const back = BackBuffer;
    const SmallRows& rows = *p.rows;
    for (int32_t y = p.firstRow; y <= p.lastRow; ++y) {
        const int32_t r = y - p.firstRow;
        const int32_t count = rows.count[r];
        const SmallCrossing* order[SmallVertices];
        const SmallCrossing* const* at = SortRow(rows.at[r], count, order);
        uint8_t* const row = back[y];
        for (int32_t i = 0; i + 1 < count; i += 2)   // an unpaired last crossing draws nothing
            if (!DrawSpan<Mode>(row, *at[i], *at[i + 1], lit, shadow))
                break;
    }
}

// ---- Polygons of at most four vertices that no row crosses more than twice

// Going one way round from its top vertex, the y of such a polygon rise (or stay) to a
// bottom vertex and then fall (or stay) back to the top; every convex polygon is one. Each
// row from the top down to the row above the bottom is then crossed once by the chain of
// edges on either side of the top, and its one span runs between those two crossings: the
// rows need no lists and no sort.

inline int32_t Around(int32_t k, int32_t n) { return k < 0 ? k + n : k >= n ? k - n : k; }

// Whether the polygon is such a one (and not one that some row crosses four times).
inline bool IsMonotone(const SmallPolygon& p)
{
    const int32_t n = p.n;
    int32_t k = p.top, steps = 0;
    for (; steps < n && p.at[Around(k + 1, n)]->y >= p.at[k]->y; ++steps)
        k = Around(k + 1, n);
    for (; steps < n && p.at[Around(k + 1, n)]->y <= p.at[k]->y; ++steps)
        k = Around(k + 1, n);
    return steps == n;
}

// One side of such a polygon: the edge it walks, from vertex `top` to the next vertex in
// the direction `step`, down to row `end`, and its place `edge` in the order of the edges.
struct Chain {
    int32_t top, step, edge, end;
    EdgeWalk walk;
};

// Moves the chain on to the edge that crosses row y and starts the edge's walk there.
template <PixelMode Mode>
inline void ChainAt(const SmallPolygon& p, Chain& c, int32_t y)
{
    const int32_t n = p.n;
    int32_t a = c.top, b = Around(a + c.step, n);
    while (p.at[b]->y <= y) {
        a = b;
        b = Around(b + c.step, n);
    }
    c.top = a;
    c.edge = c.step > 0 ? a : b;   // edge k runs from vertex k to vertex k + 1
    c.end = p.at[b]->y;
    c.walk = StartEdge<Mode>(*p.at[a], *p.at[b], y);
}

// Rows from..to-1, their two crossings in the order the lists would keep them: by x, and
// at equal x the crossing of the edge added first on the left.
template <PixelMode Mode>
inline void DrawChainRows(int32_t from, int32_t to, Chain& f, Chain& b, const uint8_t* lit, const uint8_t* shadow)
{
    uint8_t* const* const back = BackBuffer;
    // In locals, as the pixels' byte stores could change them for all the compiler knows.
    EdgeWalk ef = f.walk, eb = b.walk;
    const bool backFirst = b.edge < f.edge;
    for (int32_t y = from; y < to; ++y) {
        const SmallCrossing cf{Column(ef.X), ef.S, ef.U, ef.V};
        const SmallCrossing cb{Column(eb.X), eb.S, eb.U, eb.V};
        const bool swap = cb.x < cf.x || (cb.x == cf.x && backFirst);
        DrawSpan<Mode>(back[y], swap ? cb : cf, swap ? cf : cb, lit, shadow);
        Step<Mode>(ef);
        Step<Mode>(eb);
    }
    f.walk = ef;
    b.walk = eb;
}

template <PixelMode Mode>
void DrawMonotone(const SmallPolygon& p, const uint8_t* lit, const uint8_t* shadow)
{
    const int32_t last = std::min(p.lastRow, p.bottom - 1);   // the bottom row has no crossings
    if (p.firstRow > last)
        return;
    Chain f{p.top, 1, 0, 0, {}}, b{p.top, -1, 0, 0, {}};
    int32_t y = p.firstRow;
    ChainAt<Mode>(p, f, y);
    ChainAt<Mode>(p, b, y);
    for (;;) {
        const int32_t to = std::min({f.end, b.end, last + 1});
        DrawChainRows<Mode>(y, to, f, b, lit, shadow);
        if (to > last)
            return;
        y = to;
        if (f.end == y)
            ChainAt<Mode>(p, f, y);
        if (b.end == y)
            ChainAt<Mode>(p, b, y);
    }
}

// ---- Polygons of at most four vertices

template <PixelMode Mode>
void DrawSmall(SmallPolygon& p, const uint8_t* lit, const uint8_t* shadow)
{
    if (IsMonotone(p))
        return DrawMonotone<Mode>(p, lit, shadow);
    p.rows = &smallRows;
    std::memset(p.rows->count, 0, static_cast<size_t>(p.lastRow - p.firstRow + 1));
    for (int32_t k = 0; k < p.n - 1; ++k)
        AddSmallEdge<Mode>(p, k, k + 1);
    AddSmallEdge<Mode>(p, p.n - 1, 0);
    if constexpr (Mode == PixelMode::Solid)
        DrawSolidSpans(p);
    else
        DrawSmallSpans<Mode>(p, lit, shadow);
}

void DrawChecked(const Checked& c, int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords)
{
    if (Points[0] > SmallVertices) {
        EdgeTable t{};
        if (BuildEdgeTable(t, c, OriginX, OriginY, Points, Shades, TexCoords))
            DrawSpans(t, c);
        return;   // otherwise out of memory with its trap off: nothing to draw into
    }
    const int32_t n = Points[0];
    PolygonVertex vertex[SmallVertices];
    const PolygonVertex* at[SmallVertices];
    for (int32_t k = 0; k < n; ++k) {
        vertex[k] = PolygonVertex{OriginX + Points[1 + 2 * k], OriginY + Points[2 + 2 * k], Shades[k],
                                  TexCoords[1 + 2 * k], TexCoords[2 + 2 * k]};
        at[k] = &vertex[k];
    }
    SmallPolygon p;
    TakeVertices(p, n, at);
    p.firstRow = c.firstRow;
    p.lastRow = c.lastRow;
    switch (c.mode) {
    case PixelMode::Shaded: return DrawSmall<PixelMode::Shaded>(p, nullptr, nullptr);
    case PixelMode::Solid: return DrawSmall<PixelMode::Solid>(p, nullptr, nullptr);
    case PixelMode::ShadowAware:
        return DrawSmall<PixelMode::ShadowAware>(p, ShadeTable[c.litLevel], ShadeTable[c.shadowLevel]);
    }
}

template <PixelMode Mode>
void DrawQuadRows(const RowBand& band, const PolygonVertex* const* corners)
{
    SmallPolygon p;
    TakeVertices(p, 4, corners);
    const int32_t top = corners[p.top]->y;
    if (p.bottom < band.first || top > band.last)
        return;
    p.firstRow = std::max(top, band.first);
    p.lastRow = std::min(p.bottom, band.last);
    DrawSmall<Mode>(p, nullptr, nullptr);
}

// The heap's largest reservation for one polygon: a row head for every row of the frame and
// the pool, with the rounding of each block to 4 bytes.
constexpr int32_t LargestScratch = ViewSize * 4 + PoolBytes + 2 * 3;

} // namespace

bool HeapHoldsAnyPolygon() { return rt::intr18() > LargestScratch; }

bool ReserveScratch(int32_t rows, uint8_t*& heads, uint8_t*& pool)
{
    heads = rt::intr3(rows * 4);
    pool = rt::intr3(PoolBytes);
    return heads && pool;
}

void DrawPolygonRows(const RowBand& band, int32_t OriginX, int32_t OriginY, const int32_t* Points,
                     const int32_t* Shades, const int32_t* TexCoords)
{
    Checked c;
    if (!CheckPolygon(band, OriginX, OriginY, Points, Shades, TexCoords, c))
        return;
    if (band.heapRoom && Points[0] <= SmallVertices) {
        DrawChecked(c, OriginX, OriginY, Points, Shades, TexCoords);
        return;
    }
    // The reservation as the rules make it, even where the crossings do not use it: a full
    // heap fails here as it would for any polygon.
    rt::HeapFrame frame;
    if (Points[0] <= SmallVertices) {
        uint8_t *heads, *pool;
        if (!ReserveScratch(c.lastRow - c.firstRow + 1, heads, pool))
            return;   // out of memory with its trap off: nothing to draw into
    }
    DrawChecked(c, OriginX, OriginY, Points, Shades, TexCoords);
}

void DrawShadedQuadRows(const RowBand& band, const PolygonVertex* const* corners)
{
    DrawQuadRows<PixelMode::Shaded>(band, corners);
}

void DrawSolidQuadRows(const RowBand& band, const PolygonVertex* const* corners)
{
    DrawQuadRows<PixelMode::Solid>(band, corners);
}

void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords)
{
    DrawPolygonRows(RowBand{0, ViewSize - 1, HeapHoldsAnyPolygon()}, OriginX, OriginY, Points, Shades, TexCoords);
}

} // namespace viewer
