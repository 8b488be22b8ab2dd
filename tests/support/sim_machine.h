// The simulated machine for a test: a fresh SimOs installed as the back-end, dseg at its
// process-image values, and a fresh temporary folder as the working directory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/os/sim/sim_os.h"

namespace rt::test {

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

private:
    std::unique_ptr<SimOs> sim_;
    std::string tempDir_;
    std::string oldDir_;
};

} // namespace rt::test
