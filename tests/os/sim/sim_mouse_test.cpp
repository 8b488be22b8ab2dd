#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "runtime/os/sim/sim_mouse.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using SimMouseTest = SimMachine;
using Bytes = std::vector<uint8_t>;

// The kernel's mousedev hands out at most one 3-byte packet per read, the rest of a packet
// a short read left first; with nothing waiting a non-blocking read fails with EAGAIN.
TEST_F(SimMouseTest, ReadsHandOutOnePacketAtATime)
{
    struct Case {
        const char* name;
        int flags;
        std::vector<Bytes> packets;
        std::vector<size_t> reads;     // byte counts asked for, in order
        std::vector<Bytes> results;    // what each read gave; empty: EAGAIN
        size_t blockingReads;
    };
    const Case cases[] = {
        {"one packet, one read", O_RDONLY | O_NONBLOCK, {{0x09, 5, 0xFB}}, {3, 3}, {{0x09, 5, 0xFB}, {}}, 0},
        {"a long read takes one packet", O_RDONLY | O_NONBLOCK, {{0x08, 1, 2}, {0x0A, 3, 4}}, {6, 6, 6},
         {{0x08, 1, 2}, {0x0A, 3, 4}, {}}, 0},
        {"short reads finish the packet first", O_RDONLY | O_NONBLOCK, {{0x08, 1, 2}, {0x0C, 3, 4}}, {1, 3, 3},
         {{0x08}, {1, 2}, {0x0C, 3, 4}}, 0},
        {"byte by byte", O_RDONLY | O_NONBLOCK, {{0x09, 7, 8}}, {1, 1, 1, 1}, {{0x09}, {7}, {8}, {}}, 0},
        {"empty on a blocking descriptor", O_RDONLY, {}, {3}, {{}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mouse = std::make_shared<SimMouse>();
        sim().addDevice("/dev/input/mice", mouse);
        mouse->queuePacket(1, 1, 1);   // movement from before the open is not seen
        const int fd = os().open("/dev/input/mice", c.flags);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(mouse->openFlags, c.flags);
        for (const Bytes& p : c.packets)
            mouse->queuePacket(p[0], p[1], p[2]);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE(i);
            uint8_t buf[8] = {};
            errno = 0;
            const ssize_t n = os().read(fd, buf, c.reads[i]);
            if (c.results[i].empty()) {
                EXPECT_EQ(n, -1);
                EXPECT_EQ(errno, EAGAIN);
            } else {
                EXPECT_EQ(Bytes(buf, buf + std::max<ssize_t>(n, 0)), c.results[i]);
            }
        }
        EXPECT_EQ(mouse->blockingReads, c.blockingReads);
        uint8_t b = 0;
        errno = 0;
        EXPECT_EQ(os().ioctl(fd, 0x541B, &b), -1) << "the mouse device takes no requests";
        EXPECT_EQ(errno, ENOTTY);
        EXPECT_EQ(os().close(fd), 0);
    }
}

// A packet carries at most 127 counts per axis, upward movement positive, the signs in bits
// 4 and 5 of the first byte and bit 3 always set.
TEST_F(SimMouseTest, MovementsBecomePs2Packets)
{
    struct Case {
        int dx, dy, buttons;
        std::vector<Bytes> packets;
    };
    const Case cases[] = {
        {0, 0, 0, {{0x08, 0, 0}}},
        {5, -3, 1, {{0x09, 5, 3}}},
        {-1, 1, 2, {{0x3A, 0xFF, 0xFF}}},
        {0, 0, 7, {{0x0F, 0, 0}}},
        {127, -127, 4, {{0x0C, 127, 127}}},
        {300, 0, 0, {{0x08, 127, 0}, {0x08, 127, 0}, {0x08, 46, 0}}},
        {-200, 130, 1, {{0x39, 0x81, 0x81}, {0x39, 0xB7, 0xFD}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        SimMouse mouse;
        mouse.queueMove(c.dx, c.dy, c.buttons);
        ASSERT_EQ(mouse.waiting(), c.packets.size());
        for (const Bytes& want : c.packets) {
            uint8_t p[3] = {};
            ASSERT_EQ(mouse.read(p, 3), 3);
            EXPECT_EQ(Bytes(p, p + 3), want);
        }
    }
}

} // namespace
} // namespace rt::test
