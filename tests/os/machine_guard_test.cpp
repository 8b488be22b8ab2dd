// The test programs start every test on the simulated machine unless its suite is named for
// the kernel.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>

#include "runtime/os/linux_os.h"
#include "runtime/os/sim/sim_os.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

const ::testing::TestInfo& thisTest() { return *::testing::UnitTest::GetInstance()->current_test_info(); }

TEST(MachineGuard, ATestWithoutAMachineOfItsOwnRunsOnABareSimulatedOne)
{
    EXPECT_FALSE(needsKernel(thisTest()));
    EXPECT_NE(&os(), &linuxOs());
    EXPECT_NE(dynamic_cast<SimOs*>(&os()), nullptr);
    for (const char* path : {"/dev/fb0", "/dev/input/mice", "/dev/input/event0", "/dev/tty0"}) {
        errno = 0;
        EXPECT_EQ(os().open(path, O_RDONLY | O_NONBLOCK), -1) << path;
        EXPECT_EQ(errno, ENOENT) << path;
    }
}

TEST(KernelMachineGuard, ATestNamedForTheKernelHasTheKernel)
{
    EXPECT_TRUE(needsKernel(thisTest()));
    EXPECT_EQ(&os(), &linuxOs());
}

class MachineGuardFixture : public SimMachine {};

TEST_F(MachineGuardFixture, AFixturesMachineStandsInForTheBareOneAndGivesItBack)
{
    Os* bare = nullptr;
    {
        // What the test programs' main installed is what the fixture found.
        SimMachine::TearDown();
        bare = &os();
        EXPECT_NE(bare, &linuxOs());
        SimMachine::SetUp();
    }
    EXPECT_EQ(&os(), &sim());
    EXPECT_NE(&os(), bare);
}

} // namespace
} // namespace rt::test
