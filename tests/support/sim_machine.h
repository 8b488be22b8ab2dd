// The simulated machine for a test: a fresh SimOs installed as the back-end, dseg at its
// process-image values, and a fresh temporary folder as the working directory. The machine
// starts bare (the terminal only); rt::buildStandardMachine(sim()) makes it the standard one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/os/sim/sim_os.h"

namespace rt::test {

// Whether a test may reach the real kernel: its suite's name begins with "Kernel". Every
// other test starts on a bare simulated machine that the test programs' main installs.
bool needsKernel(const ::testing::TestInfo& test);

class SimMachine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SimOs& sim() { return *sim_; }
    SimTerminal& term() { return sim_->terminal(); }
    const std::string& tempDir() const { return tempDir_; }
    // Writes a file in the temporary folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& bytes);
    std::string readFile(const std::string& name);
    // What the terminal showed, line ends as plain line feeds.
    std::string screenText();

private:
    std::unique_ptr<SimOs> sim_;
    Os* previous_ = nullptr;   // the back-end before this machine, put back at the end
    std::string tempDir_;
    std::string oldDir_;
};

} // namespace rt::test
