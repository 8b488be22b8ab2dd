#include "runtime/io/keyboard.h"

#include <array>
#include <cerrno>

#include <vtgfx/devices.h>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/int32.h"
#include "runtime/io/console.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/video/emulation.h"

namespace rt {

namespace {

constexpr int32_t ESC = 0x1B;
constexpr int32_t BS = 0x08;
constexpr int32_t PAUSE = 0x45;
constexpr int32_t LINE_MAX = 127;   // bytes of a line that are counted and echoed

// The bytes that follow ESC, packed most significant byte first into the low end of a word.
constexpr uint32_t pack(const char* s)
{
    uint32_t w = 0;
    while (*s)
        w = (w << 8) | static_cast<uint8_t>(*s++);
    return w;
}

// Sequences after ESC for scan codes 0x10..0x5B; "" marks a code with no sequence.
constexpr const char* scnseq[76] = {
    "q", "w", "e", "r", "t", "y", "u", "i", "o", "p",           // 0x10 Alt-Q .. 0x19 Alt-P
    "", "", "", "",                                             // 0x1A .. 0x1D
    "a", "s", "d", "f", "g", "h", "j", "k", "l",                // 0x1E Alt-A .. 0x26 Alt-L
    "", "", "", "", "",                                         // 0x27 .. 0x2B
    "z", "x", "c", "v", "b", "n", "m",                          // 0x2C Alt-Z .. 0x32 Alt-M
    "", "", "", "", "", "", "", "",                             // 0x33 .. 0x3A
    "[[A", "[[B", "[[C", "[[D", "[[E",                          // 0x3B F1 .. 0x3F F5
    "[17~", "[18~", "[19~", "[20~", "[21~",                     // 0x40 F6 .. 0x44 F10
    "[P",                                                       // 0x45 Pause
    "",                                                         // 0x46
    "[1~", "[A", "[5~",                                         // 0x47 Home, 0x48 up, 0x49 page up
    "",                                                         // 0x4A
    "[D", "[G", "[C",                                           // 0x4B left, 0x4C keypad 5, 0x4D right
    "",                                                         // 0x4E
    "[4~", "[B", "[6~", "[2~", "[3~",                           // 0x4F End, down, page down, Insert, Delete
    "[25~", "[26~", "[28~", "[29~", "[31~", "[32~", "[33~", "[34~",   // 0x54 .. 0x5B shifted F1 .. F8
};

constexpr std::array<uint32_t, 76> makeScntbl()
{
    std::array<uint32_t, 76> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = pack(scnseq[i]);
    return t;
}

constexpr std::array<uint32_t, 76> scntbl = makeScntbl();

// Whether sequence `a` begins sequence `b` and is shorter.
constexpr bool beginsWith(const char* b, const char* a)
{
    for (; *a; ++a, ++b)
        if (*a != *b)
            return false;
    return *b != 0;
}

// No sequence of the table begins another, so a sequence ends as soon as its bytes are an
// entry: no further byte can continue it.
constexpr bool noEntryBeginsAnother()
{
    for (const char* a : scnseq)
        for (const char* b : scnseq)
            if (*a && beginsWith(b, a))
                return false;
    return true;
}
static_assert(noEntryBeginsAnother());
static_assert(scntbl[0x48 - 0x10] == 0x5B41, "cursor up is ESC [A");
static_assert(scntbl[0x40 - 0x10] == 0x5B31377E, "F6 is ESC [17~");
static_assert(scntbl[75] == pack("[34~"));

// Held keys of operation 93: result bit and Linux key code. Groups of four run right,
// down, left, up.
struct HeldKey {
    int bit;
    int code;
};
constexpr HeldKey heldkeys[] = {
    {8, 106}, {9, 108}, {10, 105}, {11, 103},   // cursor right, down, left, up
    {12, 38}, {13, 37}, {14, 36}, {15, 23},     // L, K, J, I
    {16, 32}, {17, 31}, {18, 30}, {19, 17},     // D, S, A, W
    {31, 1},                                    // Escape
};

// Bytes really waiting on the terminal, the one read ahead included (a pending device-1 scan
// code is not among them).
bool terminalWaiting()
{
    if (dseg.aheadch >= 0)
        return true;
    int n = 0;
    return os().ioctl(0, lx::FionRead, &n) == 0 && n > 0;
}

// After an ESC: whether the bytes waiting are its sequence. A second ESC waiting right after
// it begins a key of its own, and the first was the Escape key alone.
bool sequenceFollows()
{
    if (!terminalWaiting())
        return false;
    if (dseg.aheadch < 0)
        dseg.aheadch = readstd();
    return dseg.aheadch != ESC;
}

int32_t deliverLine()
{
    int32_t c = dseg.kbbuf[dseg.kbinx++];
    dseg.lastch = c;
    return c;
}

constexpr int32_t TAB = 0x09;
constexpr int32_t TAB_WIDTH = 8;

// A control byte other than the line's terminators and the tab echoes as a caret and a letter.
bool echoedAsCaret(int32_t c) { return c < 0x20 && c != 0x0D && c != 0x0A && c != EOF_CHAR && c != TAB; }

// Columns that the echo of a line byte takes when it starts at `column`. A tab moves the
// cursor to the next tab stop, one every 8 columns.
int32_t echoWidth(int32_t c, int32_t column)
{
    if (c == TAB)
        return TAB_WIDTH - column % TAB_WIDTH;
    return echoedAsCaret(c) ? 2 : 1;
}

// The column after the echo of the first `n` bytes of the line; only its place between two
// tab stops matters.
int32_t echoColumn(int32_t start, int32_t n)
{
    int32_t column = start;
    for (int32_t i = 0; i < n; ++i)
        column += echoWidth(dseg.kbbuf[i], column);
    return column;
}

void repeat(char c, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        putcharnow(c);
}

// Takes back the echo of `c`, `columns` columns wide: back over it, spaces over it, back
// again. A tab wrote nothing, so the cursor only goes back over what it skipped.
void eraseEcho(int32_t c, int32_t columns)
{
    repeat('\b', columns);
    if (c == TAB)
        return;
    repeat(' ', columns);
    repeat('\b', columns);
}

} // namespace

int32_t readstd()
{
    if (dseg.aheadch >= 0) {
        const int32_t c = dseg.aheadch;
        dseg.aheadch = -1;
        return c;
    }
    for (;;) {
        // The read may wait for the user: what was drawn must be on the screen before it
        // does. A console switch interrupts the wait; presenting serves it, and the wait goes on.
        presentnow();
        uint8_t b = 0;
        const ssize_t n = os().read(0, &b, 1);
        if (n == 1)
            return b;
        if (n < 0 && errno == EINTR)
            continue;
        return 0;
    }
}

int32_t scanCodeFor(uint32_t word)
{
    // An empty word is no sequence, although the entries of codes without one hold 0.
    if (word == 0)
        return 0;
    for (size_t i = 0; i < scntbl.size(); ++i)
        if (scntbl[i] == word)
            return static_cast<int32_t>(i) + 0x10;
    return 0;
}

int32_t getscan()
{
    // No timer: a sequence is the bytes that have already arrived; a 32-bit word keeps the
    // last four of them. Keys that arrived together each keep their own: the sequence ends
    // at a whole entry of the table, or before the next ESC, which is left for the next read.
    uint32_t word = 0;
    while (terminalWaiting()) {
        const int32_t b = readstd();
        if (b == ESC) {
            dseg.aheadch = b;
            break;
        }
        word = (word << 8) + static_cast<uint32_t>(b);
        if (scanCodeFor(word) != 0)
            break;
    }
    return scanCodeFor(word);
}

void openi1()
{
    dseg.scancode = 0;
    while (terminalWaiting())   // type-ahead is thrown away
        (void)readstd();
}

void openi0()
{
    dseg.kbinx = 0;
    dseg.kbbufsiz = 0;
    openi1();
}

int32_t chin1()
{
    if (dseg.scancode != 0) {
        int32_t s = dseg.scancode;
        dseg.scancode = 0;
        return s;
    }
    int32_t c = readstd();
    if (c == 0)
        c = EOF_CHAR;
    else if (c == 0x7F)
        c = BS;
    if (c == ESC && sequenceFollows()) {
        dseg.scancode = getscan();
        c = 0;
    }
    dseg.lastch = c;
    if (c == 3) {
        if (dseg.cinflag == 0)
            intr16();
        dseg.ctcflag = -1;
        return c;
    }
    if (c == 0 && dseg.scancode == PAUSE) {
        // Pause holds until the next key, which is swallowed with its scan code.
        dseg.scancode = 0;
        if (chin1() == 0)
            dseg.scancode = 0;
        return 0;
    }
    return c;
}

int32_t chin0()
{
    if (dseg.kbinx < dseg.kbbufsiz)
        return deliverLine();
    // Where the line starts between two tab stops, as the console writer's pen has it.
    const int32_t start = (dseg.penx >> 3) & (TAB_WIDTH - 1);
    int32_t n = 0;
    for (;;) {
        int32_t c = chin1();
        if (c == 0) {
            // A function or cursor key: take its scan code as well and ignore both. An
            // unrecognised sequence has none, and the next typed key must not be lost.
            if (dseg.scancode != 0)
                (void)chin1();
            continue;
        }
        ConsoleRun run;   // the echo of one key goes out in one write
        if (c == BS) {
            if (n > 0) {
                --n;
                eraseEcho(dseg.kbbuf[n], echoWidth(dseg.kbbuf[n], echoColumn(start, n)));
            }
            continue;
        }
        dseg.kbbuf[n] = static_cast<uint8_t>(c);   // n <= 127: slot 127 takes every byte past the limit
        bool caret = echoedAsCaret(c);
        if (caret)
            putcharnow('^');
        if (n < LINE_MAX) {
            putcharnow(caret ? c + 0x40 : c);
            ++n;
        }
        if (c == 0x0D || c == EOF_CHAR) {
            putcharnow(0x0A);
            break;
        }
        if (c == 0x0A)
            break;
    }
    dseg.penx = 0;
    dseg.peny = wadd(dseg.peny, 16);
    dseg.kbbufsiz = n;
    dseg.kbinx = 0;
    return deliverLine();
}

int32_t intr33()
{
    presentscreen();
    if (dseg.scancode != 0)
        return -1;
    return terminalWaiting() ? -1 : 0;
}

int32_t intr89()
{
    int32_t c = readstd();
    if (c == 0x7F)
        c = BS;
    if (c == 0)
        return 0;
    // Only bytes on the terminal belong to this sequence: a scan code still pending from a
    // device-1 read would otherwise keep the collection going for ever.
    if (c == ESC && sequenceFollows())
        c = -getscan();
    if (c == -PAUSE) {
        (void)intr89();
        return 0;
    }
    return c;
}

void intr75(int32_t flag) { dseg.cinflag = flag != 0 ? -1 : 0; }

int32_t intr76()
{
    int32_t f = dseg.ctcflag;
    dseg.ctcflag = 0;
    return f;
}

int32_t intr93()
{
    // The kernel answers TIOCLINUX subcode 6 and KDGKBLED in the first byte of the word.
    // Off a virtual console both fail, and the shift and lock bits then read 0.
    uint8_t shiftReq[4] = {6, 0, 0, 0};
    uint32_t state = 0;
    if (os().ioctl(0, lx::TiocLinux, shiftReq) >= 0)
        state = shiftReq[0];
    uint8_t led[4] = {0, 0, 0, 0};
    if (os().ioctl(0, lx::KdGkbLed, led) >= 0)
        state |= static_cast<uint32_t>(led[0]) << 4;
    state &= 0xFF;
    // A failed read leaves the map of the last successful one.
    (void)os().ioctl(dseg.kdfd, lx::EviocGKey16, dseg.keys);
    for (const HeldKey& k : heldkeys)
        if (dseg.keys[k.code >> 3] & (1u << (k.code & 7)))
            state |= 1u << k.bit;
    return static_cast<int32_t>(state);
}

int32_t intr96(int32_t byte)
{
    uint8_t word[4] = {static_cast<uint8_t>(byte), 0, 0, 0};   // the kernel takes the first byte
    (void)os().ioctl(0, lx::TiocSti, word);   // the byte is returned whatever the answer
    return byte;
}

} // namespace rt
