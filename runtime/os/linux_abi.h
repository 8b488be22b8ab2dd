// Request numbers and records of the Linux interfaces the run-time uses, spelled out once
// so that no other file needs the kernel's ioctl headers.
#pragma once

#include <cstdint>

namespace rt::lx {

// Terminal (descriptor 0 and 1).
constexpr unsigned long TcGets = 0x5401;
constexpr unsigned long TcSets = 0x5402;
constexpr unsigned long TcSetsW = 0x5403;
constexpr unsigned long TcSetsF = 0x5404;   // the run-time's "set attributes" request
constexpr unsigned long TiocSti = 0x5412;
constexpr unsigned long FionRead = 0x541B;
constexpr unsigned long TiocLinux = 0x541C;
constexpr uint8_t TioclGetShiftState = 6;   // TIOCLINUX subcode: the shift state in byte 0
constexpr unsigned long KdGkbLed = 0x4B64;
constexpr unsigned long TiocGDev = 0x80045432;   // the terminal's device number, new_encode_dev's form

// Virtual console: text or graphics (KDSETMODE takes the mode as its argument itself, KDGETMODE
// writes an int), and who switches consoles: the kernel by itself (VT_AUTO), or the kernel
// asking the owner with a release signal, waiting for VT_RELDISP, and telling it with an
// acquire signal when its console is shown again (VT_PROCESS).
constexpr unsigned long KdSetMode = 0x4B3A;
constexpr unsigned long KdGetMode = 0x4B3B;
constexpr int KdText = 0;
constexpr int KdGraphics = 1;
constexpr int KdText0 = 2;
constexpr int KdText1 = 3;
constexpr unsigned long VtGetMode = 0x5601;
constexpr unsigned long VtSetMode = 0x5602;
constexpr unsigned long VtGetState = 0x5603;
constexpr unsigned long VtRelDisp = 0x5605;   // argument 0 refuses the switch, 1 releases, VtAckAcq
constexpr unsigned long VtActivate = 0x5606;  // argument: the console's number, 1..VtMaxConsoles
constexpr int VtAuto = 0;
constexpr int VtProcess = 1;
constexpr int VtAckAcq = 2;
constexpr int VtMaxConsoles = 63;
constexpr unsigned TtyMajor = 4;              // the virtual consoles are 4:1 .. 4:63

struct VtMode {
    char mode;      // VtAuto or VtProcess
    char waitv;
    short relsig;   // the release signal
    short acqsig;   // the acquire signal
    short frsig;    // unused; the kernel sets it to 0
};
static_assert(sizeof(VtMode) == 8);

struct VtStat {
    unsigned short v_active;   // the console shown
    unsigned short v_signal;
    unsigned short v_state;    // bit N set: console N is open
};
static_assert(sizeof(VtStat) == 6);

// Output processing: OPOST | ONLCR sends a line feed out as CR LF.
constexpr uint32_t OPost = 0x1;
constexpr uint32_t OnlCr = 0x4;

// Keyboard event device. EVIOCGKEY(len) reads the held-key bitmap, `len` bytes of it; the
// length sits in the request's size field, bits 16..29.
constexpr unsigned long IocSizeMask = 0x3FFF0000ul;
constexpr unsigned long eviocGKey(unsigned long len) { return 0x80004518ul | (len << 16 & IocSizeMask); }
constexpr unsigned long EviocGKey16 = eviocGKey(16);   // the bitmap of the first 128 keys

// Framebuffer.
constexpr unsigned long FbioGetVScreenInfo = 0x4600;
constexpr unsigned long FbioPutVScreenInfo = 0x4601;
constexpr unsigned long FbioGetFScreenInfo = 0x4602;
constexpr unsigned long FbioPutCmap = 0x4605;
constexpr unsigned long FbioPanDisplay = 0x4606;
constexpr unsigned long FbioWaitForVSync = 0x40044620;

// The kernel's own termios record, as TCGETS fills it (not glibc's larger struct termios).
struct KernelTermios {
    uint32_t c_iflag;
    uint32_t c_oflag;
    uint32_t c_cflag;
    uint32_t c_lflag;
    uint8_t c_line;
    uint8_t c_cc[19];
};
static_assert(sizeof(KernelTermios) == 36);

constexpr int VTime = 5;
constexpr int VMin = 6;

} // namespace rt::lx
