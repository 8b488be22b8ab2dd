#include "runtime/os/sim/standard_machine.h"

namespace rt {

namespace {

// Newer kernels raise a lower depth back to the boot one (drmRaisesDepth).
const FramebufferKindRow Kinds[] = {
    {"legacy", FramebufferKind::Legacy, {}},
    {"drm16", FramebufferKind::Drm16, {.width = 1920, .height = 1080, .bpp = 16, .drm = true, .drmRaisesDepth = true}},
    {"drm32", FramebufferKind::Drm32, {.width = 1920, .height = 1080, .bpp = 32, .drm = true, .drmRaisesDepth = true}},
    {"kms", FramebufferKind::Kms, {.width = 1920, .height = 1080, .bpp = 32, .drm = true, .drmRaisesDepth = true},
     SimDrm::withVga},
    {"kms-no640", FramebufferKind::KmsNo640,
     {.width = 1920, .height = 1080, .bpp = 32, .drm = true, .drmRaisesDepth = true}, SimDrm::withoutVga},
};

} // namespace

std::span<const FramebufferKindRow> framebufferKinds() { return Kinds; }

const FramebufferKindRow& framebufferKind(FramebufferKind kind)
{
    for (const FramebufferKindRow& row : Kinds)
        if (row.kind == kind)
            return row;
    return Kinds[0];
}

const FramebufferKindRow* findFramebufferKind(std::string_view name)
{
    for (const FramebufferKindRow& row : Kinds)
        if (name == row.name)
            return &row;
    return nullptr;
}

StandardDevices buildStandardMachine(SimOs& machine, const MachineParts& parts)
{
    StandardDevices d;
    d.framebuffer = parts.ownFramebuffer ? parts.ownFramebuffer
                                         : std::make_shared<SimFramebuffer>(framebufferKind(parts.framebuffer).config);
    machine.addDevice(FramebufferPath, d.framebuffer);
    if (parts.mouse) {
        d.mouse = std::make_shared<SimFrameMouse>(machine, MousePath);
        machine.addDevice(MousePath, d.mouse);
    }
    if (auto monitor = framebufferKind(parts.framebuffer).monitor) {
        d.card = std::make_shared<SimDrm>(machine, SimDrm::Config{.connectors = {{true, monitor()}}});
        machine.addDevice(DrmCardPath, d.card);
    }
    d.keyboard = std::make_shared<SimEventKeyboard>();
    machine.addDevice(EventKeyboardPath, d.keyboard);
    machine.autoAdvanceUs = 1;
    return d;
}

} // namespace rt
