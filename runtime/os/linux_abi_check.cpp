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
#include <linux/vt.h>

#include <cstddef>

#include "runtime/os/kernel_fb.h"
#include "runtime/os/linux_abi.h"

namespace rt::lx {
namespace {

// Pairs of (ours, the kernel's). A failed check names the first pair that differs: the
// compiler shows "N == -1" with N the row.
struct Same {
    unsigned long ours, kernels;
};
template <size_t N>
constexpr int firstDifferent(const Same (&rows)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (rows[i].ours != rows[i].kernels)
            return static_cast<int>(i);
    return -1;
}

constexpr Same terminal[] = {
    {TcGets, TCGETS},       {TcSets, TCSETS},         {TcSetsW, TCSETSW},
    {TcSetsF, TCSETSF},     {TiocSti, TIOCSTI},       {FionRead, FIONREAD},
    {TiocLinux, TIOCLINUX}, {TioclGetShiftState, TIOCL_GETSHIFTSTATE}, {KdGkbLed, KDGKBLED},
    {VTime, VTIME},         {VMin, VMIN},             {OPost, OPOST},
    {OnlCr, ONLCR},
};
static_assert(firstDifferent(terminal) == -1);

constexpr Same virtualConsole[] = {
    {TiocGDev, TIOCGDEV},     {KdSetMode, KDSETMODE},   {KdGetMode, KDGETMODE},     {KdText, KD_TEXT},
    {KdGraphics, KD_GRAPHICS}, {KdText0, KD_TEXT0},     {KdText1, KD_TEXT1},        {VtGetMode, VT_GETMODE},
    {VtSetMode, VT_SETMODE},  {VtGetState, VT_GETSTATE}, {VtRelDisp, VT_RELDISP},   {VtActivate, VT_ACTIVATE},
    {VtAuto, VT_AUTO},        {VtProcess, VT_PROCESS},   {VtAckAcq, VT_ACKACQ},     {VtMaxConsoles, MAX_NR_CONSOLES},
    {sizeof(VtMode), sizeof(vt_mode)},
    {offsetof(VtMode, mode), offsetof(vt_mode, mode)},
    {offsetof(VtMode, waitv), offsetof(vt_mode, waitv)},
    {offsetof(VtMode, relsig), offsetof(vt_mode, relsig)},
    {offsetof(VtMode, acqsig), offsetof(vt_mode, acqsig)},
    {offsetof(VtMode, frsig), offsetof(vt_mode, frsig)},
    {sizeof(VtStat), sizeof(vt_stat)},
    {offsetof(VtStat, v_active), offsetof(vt_stat, v_active)},
    {offsetof(VtStat, v_state), offsetof(vt_stat, v_state)},
};
static_assert(firstDifferent(virtualConsole) == -1);

// The kernel's termios record, field by field.
using Kernel = struct ::termios;
constexpr Same termiosLayout[] = {
    {sizeof(KernelTermios), sizeof(Kernel)},
    {offsetof(KernelTermios, c_iflag), offsetof(Kernel, c_iflag)},
    {offsetof(KernelTermios, c_oflag), offsetof(Kernel, c_oflag)},
    {offsetof(KernelTermios, c_cflag), offsetof(Kernel, c_cflag)},
    {offsetof(KernelTermios, c_lflag), offsetof(Kernel, c_lflag)},
    {offsetof(KernelTermios, c_line), offsetof(Kernel, c_line)},
    {offsetof(KernelTermios, c_cc), offsetof(Kernel, c_cc)},
    {sizeof(KernelTermios::c_iflag), sizeof(Kernel::c_iflag)},
    {sizeof(KernelTermios::c_cc), NCCS},
};
static_assert(firstDifferent(termiosLayout) == -1);

constexpr Same eventDevice[] = {
    {EviocGKey16, EVIOCGKEY(16)},
    {eviocGKey(0), EVIOCGKEY(0)},
    {eviocGKey(96), EVIOCGKEY(96)},
    {eviocGKey(KEY_CNT / 8), EVIOCGKEY(KEY_CNT / 8)},
    {IocSizeMask, _IOC_SIZEMASK << _IOC_SIZESHIFT},
};
static_assert(firstDifferent(eventDevice) == -1);

// Framebuffer requests; the records themselves are the kernel's (kernel_fb.h).
constexpr Same framebuffer[] = {
    {FbioGetVScreenInfo, FBIOGET_VSCREENINFO},
    {FbioPutVScreenInfo, FBIOPUT_VSCREENINFO},
    {FbioGetFScreenInfo, FBIOGET_FSCREENINFO},
    {FbioPutCmap, FBIOPUTCMAP},
    {FbioPanDisplay, FBIOPAN_DISPLAY},
    {FbioWaitForVSync, FBIO_WAITFORVSYNC},
    {sizeof(fb_var_screeninfo), 160},
};
static_assert(firstDifferent(framebuffer) == -1);

} // namespace
} // namespace rt::lx
