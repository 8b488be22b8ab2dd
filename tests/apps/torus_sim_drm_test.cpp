// torus-sim on framebuffers driven by the kernel's DRM emulation (1920 x 1080 at 16 or 32
// bpp, no mode switch): the program's picture is the one the legacy device shows, and the
// device shows it converted, doubled and centred, with black around it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "session/pictures/screenshot.h"
#include "apps/torus-sim/sim_runner.h"

namespace torussim {
namespace {

namespace fs = std::filesystem;

// Checks how the --fb option is parsed, then plays one script on five simulated framebuffers and
// compares what each run leaves behind. The suite's set-up does all the runs once and keeps their
// status, text, pictures and device settings in a shared vector, which the tests only read, so
// they can run in any order. The legacy run at index 0 is the reference for the program's
// pictures. The other devices' screenshots are then predicted pixel by pixel from their own
// program pictures, and the settings at exit are compared with those at start.
TEST(SimOptions, FbPicksTheSimulatedFramebufferAndRefusesOtherNames)
{
    // The device column counts only in rows that are accepted; refused rows fill it with Legacy
    // without its being compared. The row with two --fb options shows that the last one wins, and
    // the DRM16 row that case matters.
    const struct {
        std::vector<std::string> args;
        bool ok;
        rt::FramebufferKind device;
        const char* error;
    } cases[] = {
        {{}, true, rt::FramebufferKind::Legacy, ""},
        {{"--fb", "legacy"}, true, rt::FramebufferKind::Legacy, ""},
        {{"--fb", "drm16"}, true, rt::FramebufferKind::Drm16, ""},
        {{"--fb", "drm32", "--no-mouse"}, true, rt::FramebufferKind::Drm32, ""},
        {{"--fb", "drm32", "--fb", "legacy"}, true, rt::FramebufferKind::Legacy, ""},
        {{"--fb", "kms"}, true, rt::FramebufferKind::Kms, ""},
        {{"--fb", "kms-no640"}, true, rt::FramebufferKind::KmsNo640, ""},
        {{"--fb", "drm24"}, false, rt::FramebufferKind::Legacy, "--fb takes legacy, drm16, drm32, kms or kms-no640"},
        {{"--fb", "DRM16"}, false, rt::FramebufferKind::Legacy, "--fb takes legacy, drm16, drm32, kms or kms-no640"},
        {{"--fb", ""}, false, rt::FramebufferKind::Legacy, "--fb takes legacy, drm16, drm32, kms or kms-no640"},
        {{"--fb"}, false, rt::FramebufferKind::Legacy, "--fb needs a value"},
    };
    for (const auto& c : cases) {
        // The argv pointers lead into these strings, so the vector must be complete before the
        // pointers are taken: a later insertion could move the strings.
        std::vector<std::string> words = {"torus-sim"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        Options o;
        std::string error;
        // Starts as true so that the check below proves parseOptions clears it, in refused rows
        // too.
        bool help = true;
        const bool ok = parseOptions(static_cast<int>(argv.size()), argv.data(), o, error, help);
        SCOPED_TRACE(words.size() > 1 ? words[1] + " " + (words.size() > 2 ? words[2] : "") : "no arguments");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(help);
        if (c.ok) {
            EXPECT_EQ(o.device, c.device);
        }
    }
    EXPECT_NE(usage().find("[--fb legacy|drm16|drm32|kms|kms-no640]"), std::string::npos);
    EXPECT_NE(usage().find("NAME-device.png"), std::string::npos);
}

// One script, played on each device: the start-up view, a rotation, the light turned, then
// fewer sectors and less ambient light. Ten frames a second, so every mouse poll that starts
// a frame is a refresh interval after the last present.
const char* const Script =
    "frames 12\n"
    "shot start.png\n"
    "mouse 60 -20\n"
    "mouse 0 45\n"
    "frames 2\n"
    "shot rotated.png\n"
    "mouse -150 40 L\n"
    "frames 2\n"
    "key left\nkey left\nkey -\nkey -\nkey -\n"
    "frames 8\n"
    "shot keys.png\n";
// The names must match the script's shot lines, since the tests build the paths of the saved files
// from them.
const char* const Shots[] = {"start", "rotated", "keys"};

// One device's expected geometry and the results of its run: set() fills in the first part,
// SetUpTestSuite the rest. A status still at -1 means that no run has finished.
struct DeviceRun {
    // The defaults describe a 1920 x 1080 display with the picture doubled. The legacy row gets
    // them too, but no test reads its width, height or scale.
    void set(const char* n, rt::FramebufferKind d, uint32_t b, uint32_t w = 1920, uint32_t h = 1080, uint32_t s = 2)
    {
        name = n;
        device = d;
        bits = b;
        width = w;
        height = h;
        scale = s;
    }
    const char* name = "";
    rt::FramebufferKind device = rt::FramebufferKind::Legacy;
    uint32_t bits = 0;   // of the device's pixels; 0 for the legacy device
    uint32_t width = 0, height = 0, scale = 0;   // of the display, and the picture's scale on it
    int status = -1;
    std::string output;
    DeviceRecord record;
    fs::path out;
};

// The members are static because the test framework makes a new fixture object for each test,
// while the five runs are shared by the whole suite.
class DrmRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "torus-sim-drm-XXXXXX").string();
        dir = new fs::path(mkdtemp(pattern.data()));
        const fs::path script = *dir / "script.txt";
        std::ofstream(script) << Script;
        runs = new std::vector<DeviceRun>(5);
        (*runs)[0].set("legacy", rt::FramebufferKind::Legacy, 0);
        (*runs)[1].set("drm16", rt::FramebufferKind::Drm16, 16);
        (*runs)[2].set("drm32", rt::FramebufferKind::Drm32, 32);
        (*runs)[3].set("kms", rt::FramebufferKind::Kms, 32, 640, 480, 1);   // the monitor's own 640 x 480
        (*runs)[4].set("kms-no640", rt::FramebufferKind::KmsNo640, 32);
        // With a null new action sigaction only reads the current handler, here before the first
        // run and again after the last.
        struct sigaction before{};
        (void)sigaction(SIGCHLD, nullptr, &before);
        for (DeviceRun& r : *runs) {
            Options o;
            o.scriptPath = script.string();
            o.outDir = (*dir / r.name).string();
            o.frameUs = 100000;
            o.device = r.device;
            r.out = o.outDir;
            std::ostringstream out, err;
            r.status = runSimulation(o, out, err, &r.record);
            r.output = out.str() + err.str();
        }
        struct sigaction after{};
        (void)sigaction(SIGCHLD, nullptr, &after);
        childHandlerKept = after.sa_handler == before.sa_handler;
    }
    static void TearDownTestSuite()
    {
        delete runs;
        // The error_code overload keeps a failed removal from throwing out of the tear-down. The
        // path is freed last because the removal still needs it.
        std::error_code ec;
        fs::remove_all(*dir, ec);
        delete dir;
    }

    // A failed read is recorded but does not stop the test, and an empty image comes back, so
    // callers assert the sizes before they index into it.
    static screenshot::Image load(const fs::path& p)
    {
        screenshot::Image img;
        EXPECT_TRUE(screenshot::readPng(p.string(), img)) << p;
        return img;
    }

    static inline fs::path* dir = nullptr;
    static inline std::vector<DeviceRun>* runs = nullptr;
    static inline bool childHandlerKept = false;
};

TEST_F(DrmRun, EveryDeviceRunsTheWholeScriptAndOnlyEmulatingOnesSaveTheDeviceScreen)
{
    for (const DeviceRun& r : *runs) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.status, 0) << r.output;
        // The script's frames lines add up to 12 + 2 + 2 + 8 = 24; its last shot is taken at the
        // start of one more frame, the one in which the run ends.
        EXPECT_NE(r.output.find("frames run: 25\n"), std::string::npos) << r.output;
        for (const char* shot : Shots) {
            const fs::path program = r.out / (std::string(shot) + ".png");
            const fs::path device = r.out / (std::string(shot) + "-device.png");
            EXPECT_NE(r.output.find("screenshot: " + program.string() + "\n"), std::string::npos) << r.output;
            // Checks both directions: an emulating device must report the file, and the legacy
            // device must not.
            EXPECT_EQ(r.output.find("screenshot: " + device.string() + "\n") != std::string::npos, r.bits != 0)
                << r.output;
            EXPECT_EQ(fs::exists(device), r.bits != 0) << device;
        }
    }
    // The run-time's child collector went with the runs: it would reap this process's children.
    EXPECT_TRUE(childHandlerKept);
}

TEST_F(DrmRun, TheProgramsPictureAndPaletteAreTheSameOnEveryDevice)
{
    const DeviceRun& legacy = (*runs)[0];
    std::map<std::string, screenshot::Image> reference;
    for (const char* shot : Shots) {
        screenshot::Image img = load(legacy.out / (std::string(shot) + ".png"));
        ASSERT_TRUE(img.indexed);
        ASSERT_EQ(img.width, 640u);
        ASSERT_EQ(img.height, 480u);
        ASSERT_EQ(img.palette.size(), 256u);
        reference[shot] = img;
    }
    // The script changed the picture between the shots, so equal shots mean equal runs.
    EXPECT_NE(reference["start"].indices, reference["rotated"].indices);
    EXPECT_NE(reference["rotated"].indices, reference["keys"].indices);

    for (size_t i = 1; i < runs->size(); ++i) {
        const DeviceRun& r = (*runs)[i];
        for (const char* shot : Shots) {
            SCOPED_TRACE(std::string(r.name) + " " + shot);
            screenshot::Image img = load(r.out / (std::string(shot) + ".png"));
            EXPECT_TRUE(img.indexed);
            EXPECT_EQ(img.width, 640u);
            EXPECT_EQ(img.height, 480u);
            EXPECT_EQ(img.palette, reference[shot].palette);
            EXPECT_TRUE(img.indices == reference[shot].indices) << "the pictures differ";
        }
    }
}

// A 0x00RRGGBB colour as the device stores it, read back as 0x00RRGGBB the way a screenshot
// of the device expands it: RGB 565 keeps the top 5, 6 and 5 bits, each repeated downwards.
uint32_t throughDevice(uint32_t rgb, uint32_t bits)
{
    if (bits == 32)
        return rgb;
    // For example 0xFF8040 gives r = 31, g = 32, b = 8, which expand to 255, 130 and 66, that is
    // 0xFF8242.
    uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// On 1920 x 1080, 640 x 480 doubled is 1280 x 960 at (320, 60); a monitor's own 640 x 480
// mode shows it pixel for pixel.
TEST_F(DrmRun, TheDisplayShowsThePictureConvertedScaledAndCentredOnBlack)
{
    // Starts at 1 because the legacy run has no device picture to load.
    for (size_t i = 1; i < runs->size(); ++i) {
        const DeviceRun& r = (*runs)[i];
        for (const char* shot : Shots) {
            SCOPED_TRACE(std::string(r.name) + " " + shot);
            screenshot::Image program = load(r.out / (std::string(shot) + ".png"));
            screenshot::Image device = load(r.out / (std::string(shot) + "-device.png"));
            ASSERT_EQ(program.indices.size(), 640u * 480u);
            ASSERT_EQ(program.palette.size(), 256u);
            ASSERT_FALSE(device.indexed);
            ASSERT_EQ(device.width, r.width);
            ASSERT_EQ(device.height, r.height);
            // Both margins are 0 for kms, where the picture fills the display.
            const uint32_t left = (r.width - 640 * r.scale) / 2, top = (r.height - 480 * r.scale) / 2;
            // Here lit counts the device pixels that are not black. It must pass 120000 times the
            // scale squared: 480000 when doubled, 120000 at scale 1, out of 307200 picture pixels.
            int64_t wrong = 0, lit = 0;
            for (uint32_t y = 0; y < r.height; ++y)
                for (uint32_t x = 0; x < r.width; ++x) {
                    // Stays 0 outside the picture, so the border is checked for black as well.
                    uint32_t want = 0;
                    if (x >= left && x < left + 640 * r.scale && y >= top && y < top + 480 * r.scale) {
                        // The integer divisions map each scale by scale block back to one program
                        // pixel. Doubled, device pixel (323, 61) gives row 1 / 2 = 0 and column 3
                        // / 2 = 1, so index 1.
                        const uint8_t index = program.indices[size_t(y - top) / r.scale * 640 + (x - left) / r.scale];
                        want = throughDevice(program.palette[index], r.bits);
                    }
                    const uint32_t got = device.rgb[size_t(y) * r.width + x];
                    lit += got != 0;
                    // The increment runs only on a mismatch, so every wrong pixel is counted but
                    // just the first five are printed.
                    if (got != want && wrong++ < 5)
                        ADD_FAILURE() << "device pixel " << x << "," << y << ": " << std::hex << got << " for " << want;
                }
            EXPECT_EQ(wrong, 0);
            // The picture is there, not a black screen matching black.
            EXPECT_GT(lit, int64_t{r.scale} * r.scale * 120000);
        }
    }
}

TEST_F(DrmRun, ModeThreeGivesTheDeviceBackAsStartUpFoundIt)
{
    for (const DeviceRun& r : *runs) {
        SCOPED_TRACE(r.name);
        const fb_var_screeninfo& start = r.record.atStart;
        const fb_var_screeninfo& end = r.record.atExit;
        // The kms device also starts at 1920 x 1080, though its picture is shown at 640 x 480, so
        // the start-up size is written out here instead of taken from r.width and r.height.
        if (r.bits != 0) {
            EXPECT_EQ(start.xres, 1920u);
            EXPECT_EQ(start.yres, 1080u);
            EXPECT_EQ(start.bits_per_pixel, r.bits);
        }
        // These fields are compared one by one so that a failure names the field; the memcmp at
        // the end covers the rest of the structure.
        EXPECT_EQ(end.xres, start.xres);
        EXPECT_EQ(end.yres, start.yres);
        EXPECT_EQ(end.xres_virtual, start.xres_virtual);
        EXPECT_EQ(end.yres_virtual, start.yres_virtual);
        EXPECT_EQ(end.bits_per_pixel, start.bits_per_pixel);
        // Panning must end at the origin itself, not merely at the offset found at start-up.
        EXPECT_EQ(end.xoffset, 0u);
        EXPECT_EQ(end.yoffset, 0u);
        EXPECT_EQ(std::memcmp(&end, &start, sizeof start), 0) << "some other field differs";
    }
}

} // namespace
} // namespace torussim
