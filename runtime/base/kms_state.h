// KMS fields of dseg: the DRM device that shows an emulated mode, its two dumb buffers, and
// the CRTC as it was found, kept ready to be put back by a signal handler.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "runtime/os/kernel_drm.h"

namespace rt {

struct KmsBuffer {
    uint32_t handle = 0;    // the dumb buffer
    uint32_t fb = 0;        // its framebuffer object, 0 until added
    uint32_t pitch = 0;
    uint64_t size = 0;
    uint8_t* map = nullptr;
};

struct KmsState {
    int32_t fd = -1;              // the card, open while it shows the surface
    int32_t card = -1;            // N of /dev/dri/cardN
    volatile sig_atomic_t master = 0;   // read by the signal handlers, as are fd and set
    uint32_t crtc = 0, connector = 0;
    drm_mode_modeinfo mode{};     // the mode set on the CRTC
    uint32_t bits = 0;            // 32 (XRGB8888) or 16 (RGB565)
    KmsBuffer buffers[2];
    int32_t front = 0;            // the buffer the CRTC shows or is flipping to
    bool flipPending = false;     // a flip was queued and its event not yet read
    volatile sig_atomic_t set = 0;   // our buffer is on the CRTC
    uint64_t flips = 0;           // flip events read

    // The CRTC as found, and the request that puts it back with its connector.
    drm_mode_crtc saved{};
    uint32_t savedConnector = 0;
    drm_mode_crtc restore{};      // set_connectors_ptr points at savedConnector
    volatile sig_atomic_t givenBack = 1;   // nothing to give back
};

struct KmsFields {
    KmsState kms;
    const char* kmsrefusal = nullptr;   // why the last emulated mode is not shown through KMS
};

} // namespace rt
