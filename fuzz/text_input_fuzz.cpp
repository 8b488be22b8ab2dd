// Fuzz target: arbitrary text for the number readers and arbitrary typing for the keyboard.
// The input is a little program of steps, each chosen by one byte:
// - fill the pseudo device 8 with bytes, read them back as decimal, hexadecimal and real
//   numbers (operations 10, 26, 47), single characters (7) and re-reads (83);
// - write an integer in decimal or hexadecimal (11, 27) and read it back: the same value
//   must return;
// - write a real in any layout (52, 48) and read the text back;
// - type bytes on the simulated terminal and read them as key codes (89), single keys
//   (device 1), lines (device 0), with opens (13), the waiting test (33) and the control-C
//   capture (75) in between.
// A control-C typed while capture is off aborts the application, as in the real program;
// the harness, standing where main stands, ends the input there.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "runtime/base/unwind.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/keyboard.h"
#include "runtime/io/number_text.h"
#include "runtime/io/pseudo_device.h"
#include "runtime/os/sim/sim_os.h"

namespace {

constexpr int32_t Console = 0;
constexpr int32_t Keys = 1;
constexpr int32_t Pseudo = 8;
constexpr int32_t HighestScanCode = 0x5B;
constexpr int MaxSteps = 2000;

[[noreturn]] void fail(const char* what, long a = 0, long b = 0)
{
    std::fprintf(stderr, "text input fuzz: %s (%ld, %ld)\n", what, a, b);
    std::abort();
}

// A round trip reads what it wrote: a re-read (operation 83) still pending from an earlier
// step would hand out its old character first.
void dropPendingReread() { rt::dseg.backfl = 0; }

// The pseudo device holds exactly `text` (its last 255 bytes) and reading starts at its front.
void fillPseudo(const std::string& text)
{
    rt::psopno();
    for (unsigned char c : text)
        rt::psout(c);
    rt::intr13(Pseudo);
}

void checkCharacter(int32_t c, const char* what)
{
    if (c < 0 || c > 255)
        fail(what, c);
}

enum Step : uint8_t {
    FillPseudo,
    ReadDecimal,
    ReadHex,
    ReadReal,
    ReadChar,
    Reread,
    DecimalRoundTrip,
    HexRoundTrip,
    WriteReal,
    Type,
    KeyCode,
    SingleKey,
    LineChar,
    OpenConsole,
    OpenKeys,
    KeyWaiting,
    CaptureControlC,
    StepCount
};

void run(FuzzedDataProvider& in, rt::SimTerminal& term)
{
    for (int step = 0; step < MaxSteps && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<uint8_t>(0, StepCount - 1)) {
        case FillPseudo:
            fillPseudo(in.ConsumeRandomLengthString(300));
            break;
        case ReadDecimal:
            (void)rt::intr10(Pseudo);
            break;
        case ReadHex:
            (void)rt::intr26(Pseudo);
            break;
        case ReadReal:
            if (std::isnan(rt::intr47(Pseudo)))
                fail("the real reader made a NaN");
            break;
        case ReadChar:
            checkCharacter(rt::intr7(Pseudo), "a pseudo-device character out of range");
            break;
        case Reread:
            rt::intr83();
            break;
        case DecimalRoundTrip: {
            int32_t n = in.ConsumeIntegral<int32_t>();
            dropPendingReread();
            rt::psopno();
            rt::intr11(Pseudo, n);
            rt::intr13(Pseudo);
            int32_t back = rt::intr10(Pseudo);
            if (back != n)
                fail("a decimal number did not read back", n, back);
            break;
        }
        case HexRoundTrip: {
            // Up to 8 digits: the reader takes at most 8, so more leading zeros would hide digits.
            rt::intr104(in.ConsumeIntegralInRange<int32_t>(0, 8));
            int32_t n = in.ConsumeIntegral<int32_t>();
            dropPendingReread();
            rt::psopno();
            rt::intr27(Pseudo, n);
            rt::intr13(Pseudo);
            int32_t back = rt::intr26(Pseudo);
            if (back != n)
                fail("a hexadecimal number did not read back", n, back);
            break;
        }
        case WriteReal: {
            // Widths stay small: a width of a billion is a billion spaces, correct and slow.
            rt::intr52(in.ConsumeIntegralInRange<int32_t>(-20, 40), in.ConsumeIntegralInRange<int32_t>(-20, 40));
            double x = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeProbability<double>();
            rt::psopno();
            rt::intr48(Pseudo, x);
            rt::intr13(Pseudo);
            if (std::isnan(rt::intr47(Pseudo)))
                fail("a written real read back as NaN");
            break;
        }
        case Type:
            term.type(in.ConsumeRandomLengthString(64));
            break;
        case KeyCode: {
            int32_t c = rt::intr89();
            if (c < -HighestScanCode || c > 255)
                fail("a key code out of range", c);
            break;
        }
        case SingleKey:
            checkCharacter(rt::intr7(Keys), "a device-1 key out of range");
            break;
        case LineChar:
            checkCharacter(rt::intr7(Console), "a device-0 character out of range");
            if (rt::dseg.kbinx > rt::dseg.kbbufsiz || rt::dseg.kbbufsiz > 127)
                fail("the line buffer indices went wrong", rt::dseg.kbinx, rt::dseg.kbbufsiz);
            break;
        case OpenConsole:
            rt::intr13(Console);
            break;
        case OpenKeys:
            rt::intr13(Keys);
            break;
        case KeyWaiting:
            (void)rt::intr33();
            break;
        case CaptureControlC:
            rt::intr75(in.ConsumeBool() ? -1 : 0);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    rt::SimOs sim;
    rt::setOs(&sim);
    rt::resetDseg();
    rt::resetHeap();
    try {
        run(in, sim.terminal());
    } catch (const rt::AppUnwind& u) {
        // Only a control-C with capture off may end the application here.
        if (u.kind() != rt::AppUnwind::Kind::Abort || rt::dseg.lastch != 3)
            fail("the application was left for another reason", static_cast<long>(u.kind()), rt::dseg.lastch);
    }
    rt::setOs(nullptr);
    return 0;
}
