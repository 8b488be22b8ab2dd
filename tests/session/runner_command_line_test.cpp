// The command line of the headless runner that any program links (vtgfx::headless), run as a
// user runs it: echo-headless, a program that writes its words and echo.txt.
#include <gtest/gtest.h>

#include <string>

#include "session/run/script.h"
#include "tests/apps/sim_program.h"

namespace torussim::test {
namespace {

// The args reach a shell as they stand, so a caller quotes paths and words of several parts
// itself, and may add a redirection, as the --help test does.
Ran runEcho(const std::string& args, const std::string& before = "")
{
    return runProgram(ECHO_HEADLESS_PROGRAM, args, true, before);
}

TEST(RunnerCommandLine, WrongLinesAreOneLineAndStatus2)
{
    TempDir dir;
    const std::string d = dir.path.string();
    const std::string given = dir.file("echo.txt", "x");
    // The folder sub is never made, so this path cannot be read; the case expects the clash of
    // names to be reported, not a failed read.
    const std::string other = (dir.path / "sub").string() + "/echo.txt";
    // The text in says leaves out the program's name and the line end, which the loop adds.
    const struct {
        const char* name;
        std::string args;
        std::string says;
    } cases[] = {
        {"unknown option", "--bogus", "unknown argument --bogus; see echo-headless --help"},
        {"file without its name", "--file", "--file needs a value; see echo-headless --help"},
        {"a folder's name", "--file '" + d + "/'", "--file takes a file, not " + d + "/; see echo-headless --help"},
        {"two files of one name", "--file '" + given + "' --file '" + other + "'",
         "--file " + other + ": the program is given a file named echo.txt already; see echo-headless --help"},
        {"file missing", "--file '" + d + "/none.txt'",
         "cannot read the file " + d + "/none.txt: No such file or directory"},
        {"file a folder", "--file '" + d + "/.'", "--file takes a file, not " + d + "/.; see echo-headless --help"},
        {"script line wrong", "--script '" + dir.file("s.txt", "wait 5 minutes\n") + "'",
         d + "/s.txt: line 1: wait takes a time: a whole number with us, ms or s (250ms, 2s), at most 1000000s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's words come last, so that a bare --file has nothing after it to take as its
        // value.
        const Ran r = runEcho("--out '" + d + "/out' " + c.args);
        EXPECT_EQ(r.status, 2);
        // Comparing the whole error output also rules out a second line.
        EXPECT_EQ(r.errors, "echo-headless: " + c.says + "\n");
        EXPECT_EQ(r.output, "") << "nothing runs";
    }
}

// The words after -- are the program's command line, and --file puts a copy in its folder,
// which goes with the run.
TEST(RunnerCommandLine, WordsAndFilesReachTheProgram)
{
    TempDir dir;
    const std::string given = dir.file("echo.txt", "the file's text\r\n");
    const Ran r = runEcho("--file '" + given + "' -- one 'two words' --file");
    // 3 is the echo program's own return value, handed on by the runner; a refused command line
    // would give 2.
    EXPECT_EQ(r.status, 3) << r.output << r.errors;
    // After -- even --file is a plain word. The quotes are gone, and the file's CR LF shows as one
    // line end.
    EXPECT_NE(r.output.find("| one two words --file \n| the file's text\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("exit status: 3\n"), std::string::npos) << r.output;
}

TEST(RunnerCommandLine, HelpListsEveryScriptLineAndVersionSaysWhich)
{
    const Ran help = runEcho("--help");
    EXPECT_EQ(help.status, 0);
    // Searching back from position 0 can match only there, so the help must begin with this text.
    EXPECT_EQ(help.output.rfind("usage: echo-headless [--script FILE]", 0), 0u) << help.output;
    for (const ScriptLine& line : scriptLines())
        EXPECT_NE(help.output.find(std::string("    ") + line.form + " "), std::string::npos) << line.word;
    const Ran version = runEcho("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "echo-headless: the vtgfx headless runner " TORUS_PROJECT_VERSION "\n");
    // Each write to /dev/full fails for lack of space, while the error output stays readable.
    EXPECT_EQ(runEcho("--help >/dev/full").errors, "echo-headless: cannot write the report to standard output\n");
}

} // namespace
} // namespace torussim::test
