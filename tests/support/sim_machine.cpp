/*
 * Gives a test its own simulated machine and a new temporary folder as working directory, then
 * undoes both. SetUp remembers the back-end and the directory it finds, which TearDown puts back.
 * The file helpers work inside the temporary folder.
 */
#include "tests/support/sim_machine.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>

#include "runtime/base/dseg.h"

namespace rt::test {

bool needsKernel(const ::testing::TestInfo& test)
{
    std::string_view suite = test.test_suite_name();
    const size_t slash = suite.rfind('/');   // the prefix of an instantiated parameterized suite
    if (slash != std::string_view::npos)
        suite.remove_prefix(slash + 1);
    return suite.starts_with("Kernel");
}

void SimMachine::SetUp()
{
    previous_ = &os();
    sim_ = std::make_unique<SimOs>();
    setOs(sim_.get());
    resetDseg();
    char cwd[PATH_MAX];
    oldDir_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    std::string pattern = (std::filesystem::temp_directory_path() / "torus-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so pattern must be writable.
    char* made = mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    tempDir_ = made;
    ASSERT_EQ(chdir(tempDir_.c_str()), 0);
}

void SimMachine::TearDown()
{
    if (!oldDir_.empty() && chdir(oldDir_.c_str()) != 0)
        ADD_FAILURE() << "cannot return to " << oldDir_;
    // TearDown also runs after an assertion has stopped SetUp; the path is empty if no folder was
    // made.
    if (!tempDir_.empty())
        std::filesystem::remove_all(tempDir_);
    // The old back-end returns before the machine is destroyed, so os() never refers to a dead
    // object.
    setOs(previous_);
    sim_.reset();
}

std::string SimMachine::writeFile(const std::string& name, const std::string& bytes)
{
    std::string path = tempDir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string SimMachine::readFile(const std::string& name)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(tempDir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string SimMachine::screenText()
{
    std::string out;
    for (char ch : term().output)
        if (ch != '\r')
            out += ch;
    return out;
}

} // namespace rt::test
