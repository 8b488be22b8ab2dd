// The test programs' main. Every test runs on the simulated machine, also one that installs
// none itself: before each test a bare SimOs (the terminal, no devices) becomes the back-end,
// so a forgotten fixture sees "no such device" rather than this computer's console. A test
// that really needs the kernel says so by its suite's name, which begins with "Kernel".
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "runtime/os/linux_os.h"
#include "runtime/os/sim/sim_os.h"
#include "tests/support/sim_machine.h"

namespace rt::test {

namespace {

class MachineGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        if (needsKernel(test)) {
            setOs(nullptr);
            return;
        }
        machine_ = std::make_unique<SimOs>();
        setOs(machine_.get());
    }

    // A test gives back the back-end it found; one that left another installed (its own
    // machine, gone with it, or the kernel's) fails the program.
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (machine_ && &os() != machine_.get()) {
            std::fprintf(stderr, "%s.%s left another back-end than the simulated machine it started on\n",
                         test.test_suite_name(), test.name());
            failed = true;
        }
        setOs(nullptr);
        machine_.reset();
    }

    bool failed = false;

private:
    std::unique_ptr<SimOs> machine_;
};

} // namespace
} // namespace rt::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto* guard = new rt::test::MachineGuard;   // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(guard);
    const int status = RUN_ALL_TESTS();
    return status != 0 || guard->failed ? 1 : 0;
}
