// The kernel's framebuffer records (fb_var_screeninfo, fb_fix_screeninfo, fb_cmap), kept in
// the run-time's state. The request numbers the run-time sends are named in linux_abi.h.
#pragma once

#include <linux/fb.h>
