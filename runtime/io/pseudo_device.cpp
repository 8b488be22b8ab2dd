#include "runtime/io/pseudo_device.h"

#include <vtgfx/devices.h>

#include "runtime/base/dseg.h"

namespace rt {

namespace {

// The indices run 0..255 and wrap; masking on every use also keeps a stray value inside pbuf.
constexpr int32_t next(int32_t i) { return (i + 1) & (pssize - 1); }

} // namespace

void psopni() { dseg.psread = dseg.psstart; }

void psopno()
{
    dseg.pswrite = 0;
    dseg.psstart = 0;
    psopni();
}

int32_t psin()
{
    if (dseg.psread == dseg.pswrite)
        return EOF_CHAR;
    int32_t c = dseg.psbuf()[dseg.psread & (pssize - 1)];
    dseg.psread = next(dseg.psread);
    return c;
}

void psout(int32_t c)
{
    dseg.psbuf()[dseg.pswrite & (pssize - 1)] = static_cast<uint8_t>(c);
    dseg.pswrite = next(dseg.pswrite);
    // Write index meeting the oldest byte means the ring is full: drop that byte, so one
    // slot always stays free and the ring holds at most 255 bytes.
    if (dseg.pswrite == dseg.psstart)
        dseg.psstart = next(dseg.psstart);
    // A reader that fell behind loses its oldest unread byte the same way.
    if (dseg.pswrite == dseg.psread)
        dseg.psread = next(dseg.psread);
}

} // namespace rt
