// The kernel's DRM records and request numbers (drm.h, drm_mode.h), for the display shown
// through KMS. Debian ships these headers as <drm/...> with the cross compilers' kernel
// headers and, for the native build, as libdrm-dev's unchanged copy under <libdrm/...>; only
// the headers are used, no library.
#pragma once

#if __has_include(<drm/drm_mode.h>)
#include <drm/drm.h>
#include <drm/drm_mode.h>
#else
#include <libdrm/drm.h>
#include <libdrm/drm_mode.h>
#endif
