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
constexpr unsigned long KdGkbLed = 0x4B64;

// Keyboard event device: EVIOCGKEY(16), the held-key bitmap of 128 keys.
constexpr unsigned long EviocGKey16 = 0x80104518;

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
