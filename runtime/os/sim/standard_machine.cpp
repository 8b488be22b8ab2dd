/*
 * Holds the table of framebuffer kinds and builds a machine from one of its rows. The row chosen
 * gives the framebuffer's configuration and, through its monitor function, decides whether a DRM
 * card is added; buildStandardMachine registers the devices with the machine and ties them to the
 * terminal's console switches.
 */
#include "runtime/os/sim/standard_machine.h"

namespace rt {

namespace {

// The kernel's DRM framebuffer emulation at 1920 x 1080; newer kernels raise a lower depth
// back to the boot one (drmRaisesDepth).
SimFramebuffer::Config drmAt(uint32_t bpp)
{
    return {.width = 1920, .height = 1080, .bpp = bpp, .drm = true, .drmRaisesDepth = true};
}

// The first row is the default, which framebufferKind falls back on, so the order matters. A row
// without a monitor function gets no DRM card.
const FramebufferKindRow Kinds[] = {
    {"legacy", FramebufferKind::Legacy, {}},
    {"drm16", FramebufferKind::Drm16, drmAt(16)},
    {"drm32", FramebufferKind::Drm32, drmAt(32)},
    {"kms", FramebufferKind::Kms, drmAt(32), SimDrm::withVga},
    {"kms-no640", FramebufferKind::KmsNo640, drmAt(32), SimDrm::withoutVga},
};

} // namespace

std::span<const FramebufferKindRow> framebufferKinds() { return Kinds; }

const FramebufferKindRow& framebufferKind(FramebufferKind kind)
{
    for (const FramebufferKindRow& row : Kinds)
        if (row.kind == kind)
            return row;
    // Reached only by a value that has no row in the table; the function returns a reference and
    // so must name some row.
    return Kinds[0];
}

const FramebufferKindRow* findFramebufferKind(std::string_view name)
{
    // The comparison goes through string_view and so compares characters, not pointers; upper and
    // lower case differ.
    for (const FramebufferKindRow& row : Kinds)
        if (name == row.name)
            return &row;
    return nullptr;
}

StandardDevices buildStandardMachine(SimOs& machine, const MachineParts& parts)
{
    const FramebufferKindRow& kind = framebufferKind(parts.framebuffer);
    StandardDevices d;
    // The caller's own framebuffer takes the place of the row's configuration, but the row still
    // decides about the DRM card below.
    d.framebuffer = parts.ownFramebuffer ? parts.ownFramebuffer : std::make_shared<SimFramebuffer>(kind.config);
    machine.addDevice(FramebufferPath, d.framebuffer);
    if (parts.mouse) {
        d.mouse = std::make_shared<SimFrameMouse>(machine, MousePath);
        machine.addDevice(MousePath, d.mouse);
    }
    // Calling the function builds the mode list of the one connected monitor. A null pointer
    // leaves d.card null, which the hook below tests for.
    if (auto monitor = kind.monitor) {
        d.card = std::make_shared<SimDrm>(machine, SimDrm::Config{.connectors = {{true, monitor()}}});
        machine.addDevice(DrmCardPath, d.card);
    }
    d.keyboard = std::make_shared<SimEventKeyboard>();
    machine.addDevice(EventKeyboardPath, d.keyboard);
    // A console coming on the display takes the framebuffer device, and the DRM card where
    // no master holds it.
    SimTerminal& term = machine.terminal();
    // The shared pointers are captured by value, so the devices outlive d; term is captured by
    // reference, since the hook is stored in that same terminal. Switching from console 1 to 2
    // calls consoleShown(false, true) and tells the card; coming back to console 1 in graphics
    // mode calls consoleShown(false, false) and leaves the card alone.
    term.onShown = [&term, fb = d.framebuffer, card = d.card](int shown, bool text) {
        fb->consoleShown(shown == term.number && text, text);
        if (card && text)
            card->consoleShown();
    };
    machine.autoAdvanceUs = 1;
    return d;
}

} // namespace rt
