// torus-sim's command line and input files as a careless or hostile user gives them: every
// refusal is one line on standard error naming the cause, with status 2, and nothing runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apps/sim_program.h"

namespace torussim::test {
namespace {

struct BadRun {
    const char* name;
    std::string args;
    std::string says;   // the whole message, less "torus-sim: " and the line end
};

TEST(SimCommandLine, BadCommandLinesAndFilesAreOneLineAndStatus2)
{
    TempDir dir;
    const std::string d = dir.path.string();
    const std::string script = dir.file("s.txt", "frames 2\n");
    const BadRun cases[] = {
        {"script is a folder", "--script '" + d + "'", "cannot read the script " + d + ": Is a directory"},
        {"script missing", "--script '" + d + "/none.txt'",
         "cannot read the script " + d + "/none.txt: No such file or directory"},
        {"texture is a folder", "--script '" + script + "' --texture '" + d + "'",
         "cannot read the texture " + d + ": Is a directory"},
        {"texture missing", "--script '" + script + "' --texture '" + d + "/none.bmp'",
         "cannot read the texture " + d + "/none.bmp: No such file or directory"},
    };
    for (const BadRun& c : cases) {
        SCOPED_TRACE(c.name);
        Ran r = runSim(c.args + " --out '" + d + "/out'", true);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "torus-sim: " + c.says + "\n");
        EXPECT_EQ(r.output, "") << "nothing runs";
    }
}

} // namespace
} // namespace torussim::test
