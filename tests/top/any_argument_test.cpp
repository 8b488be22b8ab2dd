// Every operation of the public interface, given the extremes of its integer and real
// arguments, returns (or raises its run-time error, every trap off) instead of crashing, on
// the standard machine before any mode switch, in a native mode and in an emulated one. The
// sanitizer build checks that nothing is read or written out of bounds on the way. Address
// arguments are valid and as large as the reference asks: that is the program's part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <vtgfx/vtgfx.h>

#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "runtime/base/unwind.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/video/framebuffer.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

constexpr int32_t Min = INT32_MIN, Max = INT32_MAX;
const int32_t ints[] = {Min, -65536, -1, 0, 1, 3, 255, 256, 65535, Max};
const double inf = std::numeric_limits<double>::infinity();
const double reals[] = {-inf, -1e308, -1.0, -0.0, 0.0, 0.5, 1.0, 1e308, inf, std::nan("")};
// Devices: the extremes, every device number and the font selectors of device 6.
const int32_t devices[] = {Min, -1, 0, 1, 2, 3, 6, 8, 9, 0x106, 0x206, 0x306, 0x103, Max};

const uint8_t* text(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

class AnyArgument : public SimMachine {
protected:
    void start(FramebufferKind kind, int32_t mode)
    {
        resetDseg();
        buildStandardMachine(sim(), {.framebuffer = kind});
        // The busy waits of operations 39 and 94 end after a few thousand readings.
        sim().autoAdvanceUs = 1 << 20;
        setfbp();
        if (mode >= 0)
            intr45(mode);
        intr17(0);
    }

    // Every operation, through the extremes. Each group puts back what would make the next
    // one slow (a huge text width, a font of another height).
    void sweep()
    {
        integers();
        memory();
        devicesAndText();
        numbers();
        realOperations();
        screen();
        drawing();
        graphicsText();
        mouse();
        // Last, as it closes the terminal's descriptors too.
        for (int32_t handle : ints)
            intr32(handle);
        EXPECT_EQ(dseg.heaptop, heaplo) << "the heap top is back where the sweep began";
    }

    void integers()
    {
        for (int32_t a : ints) {
            (void)intr0(a), (void)intr1(a), (void)intr4(a), (void)intr5(a);
            intr79(a);
            intr94(a);
            intr25(a);
            for (int32_t b : ints) {
                (void)sdiv(a, b), (void)sdivx(a, b);
                (void)udiv(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            }
        }
        (void)intr2(), (void)intr19(), (void)intr82(), (void)intr95();
        EXPECT_THROW(intr16(), AppUnwind);
        EXPECT_THROW(intr6(), AppUnwind);
        (void)intr22();
    }

    void memory()
    {
        for (int32_t a : ints) {
            HeapFrame frame;
            (void)intr3(a);
            (void)intr18(), (void)intr20();
        }
        for (int32_t a : ints) {
            HeapFrame frame;
            (void)intr46(a);
        }
        for (int32_t a : ints)
            for (int32_t b : ints)
                for (int32_t size : {Min, 0, 1, 2, 4, 8, Max}) {
                    HeapFrame frame;
                    void* variable = nullptr;
                    (void)mkarray({a}, size, &variable);
                    (void)mkarray({a, b}, size, &variable);
                }
        for (int32_t a : ints) {
            uint8_t* block = intr73(a);
            if (block)
                block = intr102(block, 7);
            for (int32_t b : ints)
                if (block)
                    block = intr102(block, b);
            intr74(block);
        }
        intr74(nullptr);
        // A mark outside the heap, and what allocates after it.
        uint8_t* mark = intr20();
        uint8_t elsewhere[64] = {};
        uint8_t* below = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(heaplo) - 1);
        for (uint8_t* top : {static_cast<uint8_t*>(nullptr), elsewhere, heaplo + heapsize, below}) {
            intr21(top);
            void* variable = nullptr;
            (void)intr3(16);
            (void)intr46(2);
            (void)mkarray({2, 3}, 1, &variable);
            (void)intr18();
        }
        intr21(mark);
    }

    void devicesAndText()
    {
        for (int32_t d : devices) {
            intr13(d), intr14(d);
            (void)intr7(d);
            for (int32_t c : ints)
                intr8(d, c);
            intr9(d);
            intr12(d, text("ab\xc3"));
            intr255(d, text("abc"));
            intr71(d, text("abc\xa0"));
            intr15(d);
            intr83();
        }
        for (int32_t a : ints) {
            for (int32_t b : ints)
                intr23(a, b);
            intr39(a, a, a);
            intr88(a);
            intr75(a);
            (void)intr96(a);
            (void)intr89();
            (void)intr33(), (void)intr76(), (void)intr93();
            (void)intr29(text("any-argument.txt"), a);
            for (int32_t b : ints)
                intr24(a, b);
            intr103(text("sound.wav"));
        }
        intr75(0);
        term().takeOutput();
    }

    void numbers()
    {
        for (int32_t d : devices) {
            // Device 6 reads the keyboard and never reaches an end of input: a number must end.
            term().type("1 1 1 ");
            (void)intr10(d), (void)intr26(d), (void)intr47(d);
            for (int32_t n : ints)
                intr11(d, n), intr27(d, n);
        }
        for (int32_t n : ints)
            intr104(n);
        // Fixed, exponent and engineering layouts of every width and digit count that does not
        // ask for millions of characters, into the pseudo device, which keeps the last 255.
        for (int32_t before : {Min, -1000, -1, 0, 1, 5, 20, 300})
            for (int32_t after : {Min, -1000, -16, -1, 0, 5, 15, 16, 300}) {
                intr52(before, after);
                for (double x : reals)
                    intr48(8, x);
                intr48(8, 123456789012345678.0);
                intr48(8, 9.99999999999);
            }
        intr52(5, 5);
    }

    void realOperations()
    {
        using Unary = double (*)(double);
        const Unary unary[] = {intr51, intr53, intr54, intr55, intr56, intr59, intr60,
                               intr61, intr62, intr63, intr64, intr65};
        using Binary = double (*)(double, double);
        const Binary binary[] = {intr57, intr58, intr66};
        for (double x : reals) {
            (void)intr50(x);
            for (Unary f : unary)
                (void)f(x);
            for (double y : reals)
                for (Binary f : binary)
                    (void)f(x, y);
        }
        for (int32_t n : ints)
            (void)intr49(n);
    }

    void screen()
    {
        (void)intr97(), (void)intr98();
        for (int32_t a : ints) {
            (void)intr99(a);
            (void)intr80(a);
            intr90(a, 1, 2, 3);
            intr90(5, a, a, a);
        }
        (void)intr99(0);
    }

    void drawing()
    {
        const int32_t coordinates[] = {Min, -65536, -1, 0, 1, 479, 480, 639, 640, 959, 960, 65535, Max};
        const int32_t colours[] = {0, 0x85, 0xAA0F, static_cast<int32_t>(0x80FF0000u), -1};
        for (int32_t x : coordinates)
            for (int32_t y : coordinates)
                for (int32_t k : colours) {
                    intr41(x, y, k);
                    intr42(y, x, k);   // a line from (x, y), the pen the point left
                    (void)intr44(x, y);
                    intr43(x, y);
                }
        // The image copy reads width x height pixels of the image; here it holds a whole
        // two-page 32-bit screen, the most any of these rectangles asks for.
        std::vector<uint8_t> image(size_t{640} * 960 * 4, 0x5A);
        for (int32_t x : coordinates)
            for (int32_t y : coordinates)
                for (int32_t w : {Min, -1, 0, 1, 32, 480, 640})
                    for (int32_t h : {Min, -1, 0, 1, 480, 960})
                        intr81(x, y, w, h, image.data(), 0);
        for (int32_t n : ints) {
            intr100(image.data() + 64, image.data(), std::min(n, 4096));
            intr100(image.data(), image.data() + 64, std::min(n, 4096));
            intr101(image.data(), n, std::min(n, 4096));
        }
        intr40();
    }

    void graphicsText()
    {
        const int32_t cells[] = {Min, -1, 0, 1, 79, Max};
        for (int32_t a : ints) {
            intr69(a);
            intr8(6, 'x');
            (void)intr91(a);
        }
        intr69(0x1E);
        // Windows and cell ranges of any columns on two rows, and of any rows in two columns.
        for (int32_t lo : cells)
            for (int32_t hi : cells) {
                const int32_t window[2][4] = {{lo, 3, hi, 4}, {3, lo, 4, hi}};
                for (const auto& w : window) {
                    intr70(w[0], w[1], w[2], w[3], lo & 3, 1);
                    intr8(6, 'x');
                    intr8(6, '\n');
                    intr72(w[0], w[1], w[2], w[3], 0x1E);
                }
            }
        for (int32_t mode : {Min, -1, 0, 1, 2, 3, Max})
            for (int32_t clear : {0, 1}) {
                intr70(Min, Min, Max, Max, mode, clear);
                intr255(6, text("text\r\nand lines\n"));
            }
        // An installed font holds 256 glyphs of its height.
        static uint8_t font[256 * 16];
        for (int32_t h : {Min, -1, 0, 1, 8, 14, 16}) {
            intr92(h, font);
            intr255(6, text("abc\n"));
            intr45(0x13);
            intr255(6, text("abc\n"));
        }
        intr92(16, intr91(0));
        intr69(7);
    }

    void mouse()
    {
        (void)intr85();
        for (int32_t a : ints) {
            intr77(a);
            intr78();
            (void)intr86(), (void)intr87();
        }
        intr77(0);
    }
};

TEST_F(AnyArgument, BeforeAnyModeSwitch)
{
    start(FramebufferKind::Legacy, -1);
    sweep();
}

TEST_F(AnyArgument, InANativeMode)
{
    start(FramebufferKind::Legacy, 0x101);
    sweep();
}

TEST_F(AnyArgument, InAnEmulatedTrueColourMode)
{
    start(FramebufferKind::Drm32, 0x112);
    sweep();
}

// The mode switch itself, with any geometry and depth.
TEST_F(AnyArgument, ModeSwitches)
{
    start(FramebufferKind::Drm16, -1);
    for (int32_t mode : ints)
        intr45(mode);
    for (int32_t w : {Min, -1, 0, 1, 7, 640, 0x7FFF, Max})
        for (int32_t h : {Min, -1, 0, 1, 7, 480, 0x7FFF, Max})
            for (int32_t depth : {Min, -1, 0, 8, 16, 24, 32, 40, Max}) {
                intr84(w, h, depth);
                intr41(1, 1, 15);
                intr8(6, 'x');
                intr81(0, 0, 32, 1, intr91(0), 0);
                intr77(1);
            }
    intr45(3);
}

} // namespace
} // namespace rt::test
