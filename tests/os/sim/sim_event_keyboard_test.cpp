#include <gtest/gtest.h>

#include <fcntl.h>

#include <memory>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_event_keyboard.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using SimEventKeyboardTest = SimMachine;

TEST_F(SimEventKeyboardTest, KeyMapReadsLikeEvdev)
{
    auto kbd = std::make_shared<SimEventKeyboard>();
    sim().addDevice("/dev/input/event0", kbd);
    int fd = os().open("/dev/input/event0", O_RDONLY);
    ASSERT_GE(fd, 0);
    kbd->press(1);
    kbd->press(103);
    kbd->press(200);   // beyond the 16 bytes asked for

    uint8_t keys[17] = {};
    keys[16] = 0xEE;
    EXPECT_EQ(os().ioctl(fd, lx::EviocGKey16, keys), 16) << "evdev answers with the bytes copied";
    EXPECT_EQ(keys[0], 0x02);
    EXPECT_EQ(keys[12], 0x80);
    EXPECT_EQ(keys[16], 0xEE) << "no more than asked for";

    kbd->release(103);
    uint8_t all[96] = {};
    EXPECT_EQ(os().ioctl(fd, 0x80604518ul, all), 96);   // EVIOCGKEY(96)
    EXPECT_EQ(all[12], 0);
    EXPECT_EQ(all[25], 0x01);

    int v = 0;
    EXPECT_EQ(os().ioctl(fd, lx::FionRead, &v), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
} // namespace rt::test
