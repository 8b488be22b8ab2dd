// torus-sim's command line and input files as a careless or hostile user gives them: every
// refusal is one line on standard error naming the cause, with status 2, and nothing runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/torus-sim/input_files.h"
#include "tests/apps/sim_program.h"

namespace torussim::test {
namespace {

// The 54 bytes before a texture's colour table, with the width and height the loader reads.
std::string textureHeader(uint32_t width, uint32_t height)
{
    std::string h(54, '\0');
    for (int i = 0; i < 4; ++i) {
        h[18 + i] = static_cast<char>(width >> (8 * i));
        h[22 + i] = static_cast<char>(height >> (8 * i));
    }
    return h;
}

TEST(SimInputFiles, ATextureIsReadAsFarAsTheLoaderReadsItAndNoFurther)
{
    TempDir dir;
    const std::string picture = textureHeader(640, 480) + std::string(1024 + 640 * 480, 'p');
    const struct {
        const char* name;
        std::string path;
        size_t bytes;   // what is read: the start of the file
    } cases[] = {
        {"640 x 480 with a megabyte after it", dir.file("long.bmp", picture + std::string(1 << 20, 'j')), 308278},
        {"only the low 16 bits of each size count",
         dir.file("high.bmp", textureHeader(0x30280, 0x101E0) + picture.substr(54)), 308278},
        {"a file that ends early is read to its end", dir.file("short.bmp", picture.substr(0, 2000)), 2000},
        {"shorter than the header", dir.file("tiny.bmp", "BM"), 2},
        {"endless zeros: no pixels", "/dev/zero", 1078},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes, why;
        ASSERT_TRUE(readTexture(c.path, bytes, why)) << why;
        EXPECT_EQ(bytes.size(), c.bytes);
        const std::string start = c.path == "/dev/zero" ? std::string(c.bytes, '\0') : slurp(c.path).substr(0, c.bytes);
        EXPECT_EQ(bytes, start);
    }
}

TEST(SimInputFiles, AnEndlessScriptIsRefused)
{
    std::string text, why;
    EXPECT_FALSE(readScript("/dev/zero", text, why));
    EXPECT_EQ(why, "the script /dev/zero is longer than 16 MiB");
}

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
    const std::string huge = dir.file("huge.bmp", textureHeader(0xFFFF, 0xFFFF) + std::string(5000, 'x'));
    const BadRun cases[] = {
        {"script is a folder", "--script '" + d + "'", "cannot read the script " + d + ": Is a directory"},
        {"script missing", "--script '" + d + "/none.txt'",
         "cannot read the script " + d + "/none.txt: No such file or directory"},
        {"texture is a folder", "--script '" + script + "' --texture '" + d + "'",
         "cannot read the texture " + d + ": Is a directory"},
        {"texture missing", "--script '" + script + "' --texture '" + d + "/none.bmp'",
         "cannot read the texture " + d + "/none.bmp: No such file or directory"},
        {"texture too large", "--script '" + script + "' --texture '" + huge + "'",
         "the texture " + huge + " says it is 65535 x 65535 pixels: torus-sim takes textures of at most 64 MiB "
         "of pixels"},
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
