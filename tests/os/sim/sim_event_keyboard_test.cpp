/*
 * Checks how a simulated evdev keyboard answers key-state requests made through the simulated
 * system calls. Each test registers a keyboard as a device and opens it by path, keeping its own
 * shared pointer to press keys while the descriptor is open. The answers are compared with the key
 * bitmap, in which key n is bit n % 8 of byte n / 8.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_event_keyboard.h"
#include "tests/os/sim/request_case.h"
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
    // Key 1 is bit 1 of byte 0, so 0x02; key 103 is 12 * 8 + 7, so bit 7 of byte 12.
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

// EVIOCGKEY(len) copies min(len, 96) bytes of the 768-key map and returns that count; a
// request of another direction, number or type is not evdev's.
TEST_F(SimEventKeyboardTest, KeyMapRequestsAndTheirResults)
{
    const RequestCase cases[] = {
        {"no bytes", lx::eviocGKey(0), false, 0, 0},
        {"no bytes, no buffer", lx::eviocGKey(0), true, 0, 0},
        {"one byte", lx::eviocGKey(1), false, 1, 0},
        {"the first 128 keys", lx::EviocGKey16, false, 16, 0},
        {"the whole map", lx::eviocGKey(96), false, 96, 0},
        {"more than the map", lx::eviocGKey(200), false, 96, 0},
        {"no buffer", lx::EviocGKey16, true, -1, EFAULT},
        {"written instead of read", 0x40104518ul, false, -1, EINVAL},
        {"another number", 0x8010451Ful, false, -1, EINVAL},
        {"a terminal request", lx::TcGets, false, -1, EINVAL},
    };
    auto kbd = std::make_shared<SimEventKeyboard>();
    sim().addDevice("/dev/input/event0", kbd);
    const int fd = os().open("/dev/input/event0", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Both ends of the map and both sides of the 16-byte boundary: 127 is the top bit of byte 15,
    // 128 the lowest of byte 16, 0x2FF the top bit of byte 95.
    for (int code : {0, 30, 127, 128, 0x2FF})
        kbd->press(code);
    kbd->press(0x300);   // beyond the map: ignored
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[256];
        std::fill(std::begin(buf), std::end(buf), 0xEE);
        expectAnswer(fd, c, buf);
        if (c.result < 0)
            continue;
        for (int i = 0; i < 256; ++i) {
            // Bytes past the returned count must keep the fill; a result of 0 therefore expects
            // all 256 untouched.
            const uint8_t want = i >= c.result ? 0xEE : i < 96 ? kbd->keyBits[size_t(i)] : 0xEE;
            ASSERT_EQ(buf[i], want) << i;
        }
        if (c.result == 96) {
            EXPECT_EQ(buf[0], 0x01);
            EXPECT_EQ(buf[3], 0x40);
            EXPECT_EQ(buf[15], 0x80);
            EXPECT_EQ(buf[16], 0x01);
            EXPECT_EQ(buf[95], 0x80);
        }
    }
}

} // namespace
} // namespace rt::test
