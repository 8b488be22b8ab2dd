// The request numbers and records of linux_abi.h are written by hand for both back-ends, so
// a wrong number would pass every test on the simulated machine. Here each one is compared
// with the kernel's own headers, on every target the project builds for. The kernel's
// headers come first, so this also proves that our names do not collide with their macros.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/tiocl.h>

#include <cstddef>

#include "runtime/os/kernel_fb.h"
#include "runtime/os/linux_abi.h"

namespace rt::lx {
namespace {

// Terminal requests.
static_assert(TcGets == TCGETS);
static_assert(TcSets == TCSETS);
static_assert(TcSetsW == TCSETSW);
static_assert(TcSetsF == TCSETSF);
static_assert(TiocSti == TIOCSTI);
static_assert(FionRead == FIONREAD);
static_assert(TiocLinux == TIOCLINUX);
static_assert(TioclGetShiftState == TIOCL_GETSHIFTSTATE);
static_assert(KdGkbLed == KDGKBLED);

// The kernel's termios record, field by field.
using Kernel = struct ::termios;
static_assert(sizeof(KernelTermios) == sizeof(Kernel));
static_assert(offsetof(KernelTermios, c_iflag) == offsetof(Kernel, c_iflag));
static_assert(offsetof(KernelTermios, c_oflag) == offsetof(Kernel, c_oflag));
static_assert(offsetof(KernelTermios, c_cflag) == offsetof(Kernel, c_cflag));
static_assert(offsetof(KernelTermios, c_lflag) == offsetof(Kernel, c_lflag));
static_assert(offsetof(KernelTermios, c_line) == offsetof(Kernel, c_line));
static_assert(offsetof(KernelTermios, c_cc) == offsetof(Kernel, c_cc));
static_assert(sizeof(KernelTermios::c_iflag) == sizeof(Kernel::c_iflag));
static_assert(sizeof(KernelTermios::c_cc) == NCCS);
static_assert(VTime == VTIME);
static_assert(VMin == VMIN);
static_assert(OPost == OPOST);
static_assert(OnlCr == ONLCR);

// The event device.
static_assert(EviocGKey16 == EVIOCGKEY(16));
static_assert(eviocGKey(0) == EVIOCGKEY(0));
static_assert(eviocGKey(96) == EVIOCGKEY(96));
static_assert(eviocGKey(KEY_CNT / 8) == EVIOCGKEY(KEY_CNT / 8));
static_assert(IocSizeMask == (_IOC_SIZEMASK << _IOC_SIZESHIFT));

// Framebuffer requests; the records themselves are the kernel's (kernel_fb.h).
static_assert(FbioGetVScreenInfo == FBIOGET_VSCREENINFO);
static_assert(FbioPutVScreenInfo == FBIOPUT_VSCREENINFO);
static_assert(FbioGetFScreenInfo == FBIOGET_FSCREENINFO);
static_assert(FbioPutCmap == FBIOPUTCMAP);
static_assert(FbioPanDisplay == FBIOPAN_DISPLAY);
static_assert(FbioWaitForVSync == FBIO_WAITFORVSYNC);
static_assert(sizeof(fb_var_screeninfo) == 160);

} // namespace
} // namespace rt::lx
