// A program on the console alone: a line typed in, a number read, number text written, a
// file written and read back, and a sound played.
#include <vtgfx/vtgfx.h>

namespace {

constexpr int32_t Console = 0;   // the console, with line input
constexpr int32_t Files = 3;     // the file device

// One line from `device` into `line` (at most `size` - 1 characters), without its end.
void readLine(int32_t device, char* line, int32_t size)
{
    int32_t n = 0;
    for (int32_t c = rt::intr7(device); c != '\r' && c != '\n' && c != rt::EOF_CHAR; c = rt::intr7(device))
        if (n < size - 1)
            line[n++] = static_cast<char>(c);
    line[n] = '\0';
}

void say(const char* text) { rt::intr255(Console, rt::bytes(text)); }

// A quarter of a second of a 440 Hz tone as a WAV file: 8000 samples a second, one byte each.
void writeTone(const char* name)
{
    constexpr int32_t Samples = 2000;
    const int32_t file = rt::intr29(rt::bytes(name), 1);
    rt::intr24(file, 'O');
    rt::intr14(Files);
    auto put = [](uint32_t value, int32_t bytes) {
        for (int32_t i = 0; i < bytes; ++i)
            rt::intr8(Files, static_cast<int32_t>(value >> (8 * i)) & 0xFF);
    };
    rt::intr255(Files, rt::bytes("RIFF"));
    put(36 + Samples, 4);
    rt::intr255(Files, rt::bytes("WAVEfmt "));
    put(16, 4);        // the format's size
    put(1, 2);         // PCM
    put(1, 2);         // one channel
    put(8000, 4);      // samples a second
    put(8000, 4);      // bytes a second
    put(1, 2);         // bytes a sample
    put(8, 2);         // bits a sample
    rt::intr255(Files, rt::bytes("data"));
    put(Samples, 4);
    for (int32_t i = 0; i < Samples; ++i)
        rt::intr8(Files, 128 + rt::intr50(100 * rt::intr56(2 * 3.14159265358979 * 440 * i / 8000)));
    rt::intr15(Files);
    rt::intr32(file);
}

} // namespace

int32_t progrm()
{
    char name[64];
    say("What is your name? ");
    readLine(Console, name, sizeof name);
    say("And a number? ");
    const int32_t number = rt::intr10(Console);

    // Both go into a file, and come back out of it.
    int32_t file = rt::intr29(rt::bytes("notes.txt"), 1);
    rt::intr24(file, 'O');
    rt::intr14(Files);
    rt::intr255(Files, rt::bytes(name));
    rt::intr9(Files);
    rt::intr11(Files, number);
    rt::intr9(Files);
    rt::intr15(Files);
    rt::intr32(file);

    char again[64];
    file = rt::intr29(rt::bytes("notes.txt"), 0);
    rt::intr24(file, 'I');
    rt::intr13(Files);
    readLine(Files, again, sizeof again);
    const int32_t read = rt::intr10(Files);
    rt::intr32(file);

    say("notes.txt holds ");   // the line ended with the Enter typed
    say(again);
    say(" and ");
    rt::intr11(Console, read);
    say(".\r\nIn hexadecimal ");
    rt::intr104(4);                          // at least four digits
    rt::intr27(Console, read);
    say(", squared ");
    rt::intr11(Console, rt::wmul(read, read));
    say(", its square root");
    rt::intr52(3, 4);                        // three places before the point, four after
    rt::intr48(Console, rt::intr53(rt::intr49(read < 0 ? -read : read)));
    rt::intr9(Console);

    writeTone("tone.wav");
    rt::intr103(rt::bytes("tone.wav"));      // played in the background
    say("A tone plays. Press a key to end.\r\n");
    (void)rt::intr7(1);                      // one key, without echo
    return 0;
}
