#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/os/sim/sim_framebuffer.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using SimMappingTest = SimMachine;

// Whether the kernel still has the page at `p` mapped in this process.
bool mapped(const void* p)
{
    unsigned char resident = 0;
    errno = 0;
    return ::mincore(const_cast<void*>(p), 1, &resident) == 0 || errno != ENOMEM;
}

// A regular file's mapping is the kernel's, so munmap gives it back to the kernel; device
// memory belongs to its device and is left as it is.
TEST_F(SimMappingTest, MunmapGivesRealFileMappingsBack)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    writeFile("two-pages.bin", std::string(2 * page, 'm'));
    struct Case {
        const char* name;
        size_t length;             // of the munmap
        bool firstGone, secondGone;
        int result, err;
    };
    const Case cases[] = {
        {"the whole mapping", 2 * page, true, true, 0, 0},
        {"its first page", page, true, false, 0, 0},
        {"part of its first page", 1, true, false, 0, 0},
        {"nothing", 0, false, false, -1, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = os().open("two-pages.bin", O_RDONLY);
        ASSERT_GE(fd, 0);
        void* p = os().mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
        ASSERT_NE(p, MAP_FAILED);
        auto* bytes = static_cast<const char*>(p);
        ASSERT_EQ(bytes[0], 'm');
        ASSERT_TRUE(mapped(bytes) && mapped(bytes + page));
        errno = 0;
        EXPECT_EQ(os().munmap(p, c.length), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(!mapped(bytes), c.firstGone);
        EXPECT_EQ(!mapped(bytes + page), c.secondGone);
        if (!c.secondGone) {
            // What is left is given back by a later munmap of its own start.
            const void* rest = c.firstGone ? bytes + page : bytes;
            EXPECT_EQ(os().munmap(const_cast<void*>(rest), c.firstGone ? page : 2 * page), 0);
            EXPECT_FALSE(mapped(bytes + page));
        }
        EXPECT_EQ(os().close(fd), 0);
    }
}

TEST_F(SimMappingTest, MunmapLeavesDeviceMemoryToItsDevice)
{
    auto fb = std::make_shared<SimFramebuffer>();
    sim().addDevice("/dev/fb0", fb);
    const int fd = os().open("/dev/fb0", O_RDWR);
    ASSERT_GE(fd, 0);
    void* p = os().mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_EQ(p, fb->memory());
    EXPECT_EQ(os().munmap(p, 4096), 0);
    fb->memory()[0] = 0x5A;   // still the device's memory
    EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0x5A);
}

} // namespace
} // namespace rt::test
