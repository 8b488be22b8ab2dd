// The standard simulated machine, the one torus-sim, the tests and the benchmarks run the
// program on: the console terminal every SimOs has, "/dev/fb0" of one of the framebuffer
// kinds below, the mouse "/dev/input/mice" (whose reads mark the frames of the program's
// loop) and the keyboard event device "/dev/input/event0". Its clock moves on by a
// microsecond at every reading, so that the run-time's busy waits end.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/os/sim/frame_mouse.h"
#include "runtime/os/sim/sim_drm.h"
#include "runtime/os/sim/sim_event_keyboard.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/os/sim/sim_os.h"

namespace rt {

inline constexpr const char* FramebufferPath = "/dev/fb0";
inline constexpr const char* MousePath = "/dev/input/mice";
inline constexpr const char* EventKeyboardPath = "/dev/input/event0";
inline constexpr const char* DrmCardPath = "/dev/dri/card0";

// The framebuffers the machine can have: the older firmware driver, which switches to any
// mode the program asks for, or the kernel's DRM framebuffer emulation at 1920 x 1080, which
// keeps its boot depth and size (the run-time then emulates the program's modes), and that
// with a DRM card beside it ("/dev/dri/card0"), whose monitor lists 640 x 480 or not.
enum class FramebufferKind { Legacy, Drm16, Drm32, Kms, KmsNo640 };

struct FramebufferKindRow {
    const char* name;   // as torus-sim's --fb takes it
    FramebufferKind kind;
    SimFramebuffer::Config config;
    std::vector<SimDrm::Mode> (*monitor)() = nullptr;   // the DRM card's mode list; none without
};

// Every kind, the default first.
std::span<const FramebufferKindRow> framebufferKinds();
const FramebufferKindRow& framebufferKind(FramebufferKind kind);
// The row of that name, or null.
const FramebufferKindRow* findFramebufferKind(std::string_view name);

struct MachineParts {
    FramebufferKind framebuffer = FramebufferKind::Legacy;
    bool mouse = true;
    // A device of the caller's own at "/dev/fb0" in place of a plain one of the kind (built
    // from the kind's configuration); null for the plain one.
    std::shared_ptr<SimFramebuffer> ownFramebuffer = nullptr;
};

struct StandardDevices {
    std::shared_ptr<SimFramebuffer> framebuffer;
    std::shared_ptr<SimFrameMouse> mouse;   // null without a mouse
    std::shared_ptr<SimEventKeyboard> keyboard;
    std::shared_ptr<SimDrm> card;   // null for the kinds without one
};

// Makes `machine` the standard machine: installs its devices and sets its clock going.
StandardDevices buildStandardMachine(SimOs& machine, const MachineParts& parts = {});

} // namespace rt
