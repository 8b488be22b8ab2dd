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
