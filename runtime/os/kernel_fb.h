// The kernel's framebuffer records (fb_var_screeninfo, fb_fix_screeninfo, fb_cmap). The
// request numbers are named once in linux_abi.h, so the header's own request macros are
// dropped here: they would otherwise rewrite the names in rt::lx.
#pragma once

#include <linux/fb.h>

#undef FBIOGET_VSCREENINFO
#undef FBIOPUT_VSCREENINFO
#undef FBIOGET_FSCREENINFO
#undef FBIOPUTCMAP
#undef FBIOPAN_DISPLAY
#undef FBIO_WAITFORVSYNC
