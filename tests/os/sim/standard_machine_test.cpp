// The standard simulated machine for each framebuffer kind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/time.h>

#include <string>

#include "runtime/os/sim/standard_machine.h"

namespace rt {
namespace {

TEST(StandardMachine, EachKindHasItsFramebufferTheMouseAndTheKeyboardDevice)
{
    const struct {
        const char* name;
        FramebufferKind kind;
        uint32_t width, height, bpp;
        bool drm;
        // Any value but 0 expects a card, and 480 also expects a 640 by 480 mode. The 1 in the
        // last row therefore asks for a card that lists no such mode.
        uint16_t vga = 0;   // with a DRM card: the height of its 640-wide mode, 0 for none
    } cases[] = {
        {"legacy", FramebufferKind::Legacy, 1280, 720, 16, false},
        {"drm16", FramebufferKind::Drm16, 1920, 1080, 16, true},
        {"drm32", FramebufferKind::Drm32, 1920, 1080, 32, true},
        {"kms", FramebufferKind::Kms, 1920, 1080, 32, true, 480},
        {"kms-no640", FramebufferKind::KmsNo640, 1920, 1080, 32, true, 1},
    };
    // A kind added to the table without a row here fails at this point instead of going untested.
    ASSERT_EQ(framebufferKinds().size(), std::size(cases));
    EXPECT_EQ(framebufferKinds()[0].kind, FramebufferKind::Legacy) << "the default comes first";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FramebufferKindRow* row = findFramebufferKind(c.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, c.kind);
        // Comparing addresses shows that the lookups by kind and by name lead to the same row, not
        // to equal copies.
        EXPECT_EQ(&framebufferKind(c.kind), row);
        EXPECT_EQ(row->config.drm, c.drm);

        // A fresh machine for each kind, so that no device from the previous round can satisfy the
        // checks.
        SimOs machine;
        StandardDevices d = buildStandardMachine(machine, {.framebuffer = c.kind});
        EXPECT_EQ(machine.device(FramebufferPath), d.framebuffer.get());
        EXPECT_EQ(machine.device(MousePath), d.mouse.get());
        EXPECT_EQ(machine.device(EventKeyboardPath), d.keyboard.get());
        ASSERT_NE(d.framebuffer, nullptr);
        EXPECT_EQ(d.framebuffer->var().xres, c.width);
        EXPECT_EQ(d.framebuffer->var().yres, c.height);
        EXPECT_EQ(d.framebuffer->var().bits_per_pixel, c.bpp);
        // This also covers the kinds without a card: both sides are then null, so nothing may be
        // registered at the card's path.
        EXPECT_EQ(machine.device(DrmCardPath), d.card.get());
        EXPECT_EQ(d.card != nullptr, c.vga != 0);
        if (d.card) {
            // Its monitor's modes, as the kernel lists them.
            const int fd = machine.open(DrmCardPath, O_RDWR, 0);
            drm_mode_modeinfo modes[16]{};
            drm_mode_get_connector k{};
            k.connector_id = SimDrm::FirstConnectorId;
            // Tells the request how many entries modes has room for. On return the field holds the
            // number of modes there are, which may be larger, so the loop below also stops at 16.
            k.count_modes = 16;
            k.modes_ptr = reinterpret_cast<uintptr_t>(modes);
            ASSERT_EQ(machine.ioctl(fd, DRM_IOCTL_MODE_GETCONNECTOR, &k), 0);
            bool vga = false;
            for (uint32_t i = 0; i < k.count_modes && i < 16; ++i)
                vga = vga || (modes[i].hdisplay == 640 && modes[i].vdisplay == 480);
            EXPECT_EQ(vga, c.vga == 480);
            EXPECT_TRUE(d.card->showsConsole());
            EXPECT_EQ(machine.close(fd), 0);
        }
        for (const char* path : {FramebufferPath, MousePath, EventKeyboardPath})
            EXPECT_GE(machine.open(path, O_RDONLY | O_NONBLOCK, 0), 0) << path;
        // Busy waits end: every clock reading moves the clock on.
        timeval a{}, b{};
        machine.gettimeofday(&a);
        machine.gettimeofday(&b);
        // Seconds are included so that a carry between the readings does no harm: from 5 s 999999
        // us to 6 s 0 us gives 1000000 - 999999 = 1.
        EXPECT_EQ((b.tv_sec - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec), 1);
    }
    // Names must match exactly: neither a different case, a trailing space nor an empty name finds
    // a row.
    for (const char* name : {"", "DRM16", "drm24", "legacy "})
        EXPECT_EQ(findFramebufferKind(name), nullptr) << name;
}

TEST(StandardMachine, CanGoWithoutAMouseOrWithADeviceOfTheCallersOwn)
{
    SimOs machine;
    auto own = std::make_shared<SimFramebuffer>(SimFramebuffer::Config{.width = 640, .height = 480, .bpp = 8});
    // The caller's framebuffer takes precedence over the kind: Drm32 is asked for as well, yet the
    // 8-bit device is the one registered.
    StandardDevices d = buildStandardMachine(machine, {.framebuffer = FramebufferKind::Drm32, .mouse = false, .ownFramebuffer = own});
    EXPECT_EQ(d.framebuffer, own);
    EXPECT_EQ(machine.device(FramebufferPath), own.get());
    EXPECT_EQ(d.mouse, nullptr);
    EXPECT_EQ(machine.device(MousePath), nullptr);
    EXPECT_EQ(machine.open(MousePath, O_RDONLY | O_NONBLOCK, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace rt
