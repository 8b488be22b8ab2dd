// Request numbers and records of the Linux interfaces the run-time uses, spelled out once
// so that no other file needs the kernel's ioctl headers.
#pragma once

#include <cstdint>

namespace rt::lx {

// Terminal (descriptor 0 and 1).
constexpr unsigned long TCGETS = 0x5401;
constexpr unsigned long TCSETS = 0x5402;
constexpr unsigned long TCSETSW = 0x5403;
constexpr unsigned long TCSETSF = 0x5404;   // the run-time's "set attributes" request
constexpr unsigned long TIOCSTI = 0x5412;
constexpr unsigned long FIONREAD = 0x541B;
constexpr unsigned long TIOCLINUX = 0x541C;
constexpr unsigned long KDGKBLED = 0x4B64;

// Keyboard event device: EVIOCGKEY(16), the held-key bitmap of 128 keys.
constexpr unsigned long EVIOCGKEY16 = 0x80104518;

// Framebuffer.
constexpr unsigned long FBIOGET_VSCREENINFO = 0x4600;
constexpr unsigned long FBIOPUT_VSCREENINFO = 0x4601;
constexpr unsigned long FBIOGET_FSCREENINFO = 0x4602;
constexpr unsigned long FBIOPUTCMAP = 0x4605;
constexpr unsigned long FBIOPAN_DISPLAY = 0x4606;
constexpr unsigned long FBIO_WAITFORVSYNC = 0x40044620;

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

constexpr int VTIME = 5;
constexpr int VMIN = 6;

} // namespace rt::lx
