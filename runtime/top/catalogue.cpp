/*
 * Describes the numbered intr operations as data: a row joins an operation's number, name and
 * function address with the texts that explain its result, errors, fallback, rules and example.
 * The macros build the fields and phrases that rows have in common and are undefined again after
 * the table. operations hands out the whole table and findOperation one row by its number. Both
 * return views of the same constant array, so nothing is copied and the results stay valid while
 * the program runs. The texts are plain strings: the compiler checks that an operation exists, not
 * that its description still fits.
 */
#include "runtime/top/catalogue.h"

// The public interface only: every operation listed here is therefore declared where a
// program sees it.
#include <vtgfx/vtgfx.h>

namespace rt {

namespace {

// The first fields of a row; the entry's name and address both come from its number.
#define OP(n, area_, role_) \
    .number = n, .entry = "intr" #n, .area = area_, .role = role_, .address = reinterpret_cast<OperationEntry>(&intr##n)

// Texts shared by several rows.
#define DEVICE_ERROR_READ \
    "the device number is above 8, or when device 3 reads past the end of its file a second time"
// A fragment that finishes a sentence begun in the row: "Error 3 when " in front and "." behind
// are joined to it by literal concatenation, so it has neither a capital nor a full stop of its
// own. It must stay without parentheses, which would stop the joining. Leaving bits 8 and 9 aside
// turns 0x106 and 0x206 into 6, so the graphics device with a font chosen is within the limit.
// Operation 14 counts just the low 8 bits and therefore words its condition itself.
#define DEVICE_ERROR_WRITE \
    "the device number, bits 8 and 9 aside, is above 8, or when a write to device 3 is short"
// Shared by the three number readers, operations 10, 26 and 47, as their whole fallback text,
// hence the full stop. The end of input and a failed read come to the same thing for them: the
// digits so far are the answer. Operation 7 returns the character itself and has a shorter text of
// its own. A change here changes all three rows, so it must stay true of the decimal, the
// hexadecimal and the real reader alike.
#define READ_FALLBACK "reads as end of input (`EOF_CHAR`), so the number read so far is returned (0 when none)."
// The whole fallback text of the operations that send characters to a device: 8, 9, 11, 12, 27,
// 48, 71 and 255. Opening and closing a device (13, 14 and 15) drop no characters in this way and
// say so in their own words; after a failed operation 15 the bytes stay waiting, the opposite of
// what this text says.
#define WRITE_FALLBACK "the characters that could not be written are dropped."
// fn must be a string literal, since it is joined to its neighbours; a variable would not compile.
// The text ends with a full stop, so a row may add a sentence that starts with a space:
// MATHS("fmod") " -7 and 3 give -1." reads "`fmod` of the C maths library, unchanged: infinities
// and NaNs included, no error. -7 and 3 give -1." Use it only where the library's function is
// passed on as it is: sine and cosine are described as the run-time's own, and the arc tangent
// needs a note on its argument order.
#define MATHS(fn) "`" fn "` of the C maths library, unchanged: infinities and NaNs included, no error."

// Rows stand in ascending order with gaps (28, 30, 31, 34 to 38, 67, 68 and 105 to 254), so an
// index is not an operation number: index 28 holds operation 29. OP needs a bare number, because
// it is both quoted and pasted: 7 gives "intr7" and &intr7, and a number without a declared
// function does not compile. The cast drops the signature, so an address must be cast back to the
// function's own type before a call. Designated fields must keep the order of the struct. A row
// with .errors also gives .fallback, which applies when the trap is off.
const Operation catalogue[] = {
    {OP(0, "integers", "absolute value"), .result = "|n|; -2147483648 stays itself.",
     .rules = "Wraps as the machine does: the absolute value of the most negative number is that number.",
     .example = "int32_t d = rt::intr0(-5);   // 5"},
    {OP(1, "integers", "random integer below a range"),
     .result = "a random integer in 0 ... |range| - 1, or 0 for a range of 0.",
     .rules = "The generator is the minimal standard one (multiplier 48271, modulus 2^31 - 1). `range` 0 "
              "sets the seed to 33049 and returns 0: the fixed, repeatable sequence starts again (after it, "
              "a range of 10 gives 9 first). A negative `range` first seeds the generator from the clock "
              "and then draws below -`range`. The result is the seed modulo the range, computed by the "
              "signed division, so operation 2 returns it as well. The seed is taken from the clock at "
              "every (re)start.",
     .example = "rt::intr1(0);                      // the same numbers in every run from here\n"
                "int32_t die = rt::intr1(6) + 1;    // 1 ... 6"},
    {OP(2, "integers", "remainder of the last division"),
     .result = "the remainder of the last signed division (`sdiv`, `sdivx`, operation 1).",
     .rules = "The remainder takes the sign of the dividend; it is 0 after a division by zero."},
    {OP(3, "memory", "reserve bytes on the program heap"), .result = "the block's address: the heap top before.",
     .errors = raises(ErrOutOfMemory), .fallback = "returns null; the heap top stays where it was.",
     .rules = "Raises the heap top by `bytes`, rounded up to a multiple of 4. The block lives until the "
              "heap top is put back: by the `HeapFrame` of the procedure that reserved it, or by operation "
              "21. Error 2 when the new top would reach the end of the 64 MiB heap, or when the top lies "
              "outside the heap. A negative count moves the top down, unchecked.",
     .example = "rt::HeapFrame frame;                      // released when the procedure returns\n"
                "uint8_t* line = rt::intr3(640);"},
    {OP(4, "integers", "exchange the bytes of each 16-bit half"), .result = "0x11223344 becomes 0x22114433.",
     .example = "int32_t swapped = rt::intr4(0x1234);   // 0x3412"},
    {OP(5, "integers", "low byte as a signed number"), .result = "the low byte of `n` as -128 ... 127.",
     .example = "int32_t b = rt::intr5(0x80);   // -128"},
    {OP(6, "start-up", "restart the application"), .result = "does not return.",
     .rules = "Sets the restart flag (operation 19) to -1 and starts `progrm` again from its beginning: "
              "every frame of the program is left (each `HeapFrame` on the way puts the heap top back), "
              "the heap is emptied, the per-run state is reset (hexadecimal digits 8, the random seed "
              "from the clock, the text window the whole screen, device 3's buffers) and the "
              "command-line words are written to device 8 again. Errors and traps, the terminal, the "
              "video mode, the graphics and mouse state, open files and the control-C flags stay as "
              "they are."},
    {OP(7, "devices", "read one character"), .result = "the character read, or `EOF_CHAR` (0x1A) at the end of input.",
     .errors = raises(ErrIo), .fallback = "returns `EOF_CHAR`.",
     .rules = "The device becomes the current one. Device 0 hands out a line typed with echo and "
              "back-space editing (at most 127 characters, its Enter as 0x0D included); device 1 a "
              "single key: a cursor or function key reads as 0 and its scan code comes with the next "
              "read (cursor up 0x48, down 0x50, left 0x4B, right 0x4D, F1 0x3B). On devices 0 and 1 "
              "control-C ends the program (exit status 16) unless operation 75 captures it. Device 3 "
              "reads the file attached with operation 24, device 6 one key echoed on the graphics "
              "screen, device 8 the pseudo device; devices 2, 4, 5 and 7 read as `EOF_CHAR`. After "
              "operation 83 the read returns the last character again instead. Error 3 "
              "when " DEVICE_ERROR_READ ".",
     .example = "int32_t c = rt::intr7(1);          // one key\n"
                "if (c == 0)\n"
                "    c = -rt::intr7(1);             // a cursor or function key: its scan code"},
    {OP(8, "devices", "write one character"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "The device becomes the current one; the low byte of `c` is written. On the console "
              "(devices 0 and 1) a form feed (0x0C) clears the screen and a bell (7) is a pause of "
              "0.11 s; device 3 writes to the file attached for output, device 6 draws on the graphics "
              "screen (bits 8 to 15 of the device number choose its font: 0x106 the 8 x 8 font, 0x206 "
              "the 8 x 14 one), device 8 keeps the last 255 bytes written; 2, 4, 5 and 7 drop it. Error "
              "3 when " DEVICE_ERROR_WRITE "."},
    {OP(9, "devices", "write carriage return and line feed"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "0x0D then 0x0A to the device, as operation 8 writes them."},
    {OP(10, "number text", "read a decimal integer"), .result = "the number read (32 bits, wrapping).",
     .errors = raises(ErrIo), .fallback = READ_FALLBACK,
     .rules = "Reads from the device: an optional `-`, then digits; underscores after the sign or a "
              "digit are skipped. The character that ends the number is consumed (operation 83 reads it "
              "again). A stray character before any digit starts the reading again, the sign forgotten "
              "(`-x5` reads 5); end of input returns what was read, 0 when nothing. Error 3 "
              "when " DEVICE_ERROR_READ ".",
     .example = "int32_t n = rt::intr10(0);   // a number typed on the console, Enter ends it"},
    {OP(11, "number text", "write a decimal integer"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "Writes `n` in decimal to the device: a `-` when negative, no leading zeros, no fill "
              "(-2147483648 comes out whole). Error 3 when " DEVICE_ERROR_WRITE ".",
     .example = "rt::intr11(6, 42);   // on the graphics screen, at the pen"},
    {OP(12, "devices", "write a text ended by a high-bit byte"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "Writes the bytes of `text` to the device up to the first byte with bit 7 set, which is "
              "the last character and is written without that bit (`\"AB\"` stored as 0x41, 0xC2). A "
              "zero byte is written like any other. Error 3 when " DEVICE_ERROR_WRITE "."},
    {OP(13, "devices", "open a device for input"), .errors = raises(ErrIo), .fallback = "nothing is opened.",
     .rules = "Device 0 throws away the rest of a line and the keys typed ahead, device 1 and 6 the keys "
              "typed ahead; device 3 rewinds its input file; device 8 starts reading again at the oldest "
              "byte it holds (the command-line words arrive there, each followed by a space, and a "
              "carriage return after the last). Error 3 when the device number is above 8.",
     .example = "rt::intr13(8);\n"
                "int32_t first = rt::intr7(8);   // the first byte of the command line"},
    {OP(14, "devices", "open a device for output"), .errors = raises(ErrIo), .fallback = "nothing is opened.",
     .rules = "Only the low 8 bits of the device number count. Device 3 rewinds its output file (and "
              "drops bytes still waiting in the buffer); device 6 takes the default attribute, the pen "
              "to (0, 0) and the whole screen as a scrolling window; device 8 is emptied. Error 3 when "
              "the low byte is above 8."},
    {OP(15, "devices", "close a device"), .errors = raises(ErrIo), .fallback = "the bytes not written stay waiting.",
     .rules = "Device 3 writes the bytes waiting in its output buffer; the file stays attached and open "
              "(operation 32 releases it). Other devices do nothing. Error 3 when the device number is "
              "above 8 or device 3's write is short."},
    {OP(16, "errors", "abort the application"), .result = "does not return.",
     .rules = "Leaves the program at once for the run-time's way out, as the end of `progrm` does: the "
              "screen and the terminal are put back and the process ends with status 16 (`AbortStatus`). "
              "The error number is not changed, so a pending error is still reported."},
    {OP(17, "errors", "set the trap mask"),
     .rules = "Bit n - 1 of `mask` set: error n abandons the program (its number becomes the exit "
              "status, and the console shows `RUN-TIME ERROR n` with its text); clear: the operation "
              "returns its fallback and the program fetches the number with operation 22. 0 switches "
              "every trap off, -1 (the start-up value) every one on.",
     .example = "rt::intr17(0);                                      // no error aborts\n"
                "int32_t fd = rt::intr29(rt::bytes(\"texture.bmp\"), 0);\n"
                "int32_t failed = rt::intr22();                      // 3 when it did not open\n"
                "rt::intr17(-1);"},
    {OP(18, "memory", "free bytes left on the program heap"), .result = "the bytes between the heap top and the heap's end."},
    {OP(19, "start-up", "read the restart flag"), .result = "0 in the first run, -1 after operation 6, or what operation 25 set."},
    {OP(20, "memory", "current heap top"), .result = "the heap top: a mark that operation 21 releases to."},
    {OP(21, "memory", "set the heap top (release to a mark)"),
     .rules = "Everything reserved above `address` is released. No check is made; a top outside the heap "
              "leaves no room, so the next reservation raises error 2 until a mark inside it is set again.",
     .example = "uint8_t* mark = rt::intr20();\n"
                "rt::intr3(4096);\n"
                "rt::intr21(mark);   // the 4096 bytes are free again"},
    {OP(22, "errors", "fetch and clear the last error number"),
     .result = "the number of the last error raised (0 when none), which is then cleared."},
    {OP(23, "console", "move the text cursor"),
     .rules = "Sends ESC `[` row + 1 `;` column + 1 `H` to the console (the numbers through device 0, which "
              "becomes the current device) and moves the graphics pen to (column x 8, row x the font height), "
              "so that text written after it lands in that cell. Column and row count from 0."},
    {OP(24, "files", "attach a file handle to the input or output side of device 3"), .errors = raises(ErrIo),
     .fallback = "both sides stay as they were.",
     .rules = "`mode` is a character: `I` or `i` attaches `handle` for reading, `O` or `o` for writing; "
              "upper case moves the bytes in blocks of 1024 (one system call a block), lower case one "
              "system call a character. A handle attached before is replaced, not closed. Error 3 for "
              "any other character. The order for a file: open it (29), attach it (24), open device 3 "
              "(13 or 14), read or write, close device 3 (15), release the handle (32).",
     .example = "int32_t fd = rt::intr29(rt::bytes(\"picture.bmp\"), 1);\n"
                "rt::intr24(fd, 'O');\n"
                "rt::intr14(3);\n"
                "rt::intr8(3, 'B');\n"
                "rt::intr15(3);     // writes what waits in the buffer\n"
                "rt::intr32(fd);"},
    {OP(25, "start-up", "set the restart flag"), .rules = "Operation 19 returns `value` from now on."},
    {OP(26, "number text", "read a hexadecimal number"), .result = "the number read, at most 8 digits.",
     .errors = raises(ErrIo), .fallback = READ_FALLBACK,
     .rules = "Digits 0-9, A-F and a-f; underscores are skipped; other characters before the first digit "
              "are skipped, after it they end the number (and are consumed). After the 8th digit the "
              "number ends without reading further. There is no sign. Error 3 when " DEVICE_ERROR_READ "."},
    {OP(27, "number text", "write a hexadecimal number"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "Upper-case digits, at least as many as operation 104 set (8 at every start), more when "
              "the number needs them, at least one. Error 3 when " DEVICE_ERROR_WRITE ".",
     .example = "rt::intr104(4);\n"
                "rt::intr27(0, 0x1A);   // 001A"},
    {OP(29, "files", "open a file by name"), .result = "a file handle (the system's descriptor), or -1.",
     .errors = raises(ErrIo), .fallback = "returns -1.",
     .rules = "`mode` 0 opens the file for reading, 1 creates it or empties it for writing (permissions "
              "0666 less the umask). The name: leading spaces are skipped; each byte counts by its low 7 "
              "bits, and the name ends before a control character, a space, a comma or DEL; a byte with "
              "bit 7 set is its last character, so both zero-ended and high-bit texts work. Error 3 when "
              "the file does not open, for another mode, or for a name of 256 characters or more.",
     .example = "int32_t fd = rt::intr29(rt::bytes(\"scores.txt\"), 0);"},
    {OP(32, "files", "release a file handle"), .errors = raises(ErrIo), .fallback = "nothing else happens.",
     .rules = "The system's close. It does not write device 3's waiting bytes: close device 3 (operation "
              "15) first. Error 3 when the close fails."},
    {OP(33, "keyboard", "test for a waiting key"), .result = "-1 when a key is waiting, else 0.",
     .rules = "Never waits. A scan code still to come from device 1 counts as a waiting key. It is also a "
              "moment the screen is brought up to date when the mode is emulated.",
     .example = "int32_t key = 0;\n"
                "if (rt::intr33())\n"
                "    key = rt::intr89();   // only when one is there"},
    {OP(39, "console", "timed pause (no sound)"),
     .rules = "Waits `duration` x 54925 us (the ticks of the PC's timer), keeping the processor busy; "
              "`first` and `third` are not used and no sound is made."},
    {OP(40, "drawing", "clear the screen"),
     .rules = "Sets every pixel of page 0 to 0 and the pen to (0, 0). Page 1 keeps what it holds."},
    {OP(41, "drawing", "plot a pixel"),
     .rules = "The pen moves to (`x`, `y`) and the pixel there takes `colour` by the rules of the depth "
              "code (the screen record's `scrdepth`): 8 stores the palette index in the low byte; 0 stores "
              "bits 0-6 and combines by exclusive-or when bit 7 is set; 16 stores the low 16 bits; 24 "
              "stores 0xRRGGBB; 32 blends 0xRRGGBB over the pixel by the opacity in the top byte. A point "
              "outside the drawable area (`scrwidth` x `scrheight2`, both pages; coordinates compared "
              "without sign) changes nothing.",
     .example = "rt::intr41(320, 240, 15);   // white in the default palette"},
    {OP(42, "drawing", "draw a line from the pen"),
     .rules = "A line from the pen to (`x`, `y`), both ends drawn, each point by the point's rules and "
              "clipped to the drawable area; the pen ends at (`x`, `y`). The pattern byte (bits 8-15 of the "
              "colour in depth codes 0 and 8, bits 24-31 in 16 and 24) leaves a gap for each 1 bit, the "
              "first point taking bit 7; in depth code 32 the top byte is the opacity.",
     .example = "rt::intr43(0, 0);\n"
                "rt::intr42(639, 479, 14);            // a yellow diagonal\n"
                "rt::intr42(0, 479, 0xAA0F);          // white, every second point"},
    {OP(43, "drawing", "move the pen"), .rules = "The next line starts at (`x`, `y`)."},
    {OP(44, "drawing", "read a pixel"),
     .result = "the pixel's stored value: a byte in depth codes 0 and 8, 16 bits in 16, 0xRRGGBB in 24, the "
               "whole word in 32; 0 outside the drawable area."},
    {OP(45, "framebuffer", "set a video mode by number"),
     .rules = "Looks `mode` up in [the mode table](#the-mode-table) (0x101 is 640 x 480 with 256 "
              "colours, 0x13 320 x 200, 0x111 640 x 480 at 16 bits, 0x112 at 24; a number not in it gives "
              "640 x 480 with 256 colours), clears the console text and switches as operation 84 does. Mode 3 puts back the "
              "mode the console had at start-up. Modes 0 to 3 show the console's text cursor again. Where "
              "the framebuffer cannot hold the mode (the DRM framebuffer of a current Raspberry Pi OS) "
              "the run-time draws into a "
              "surface of the mode and shows it scaled on the real screen; the program sees no "
              "difference. A switch the device refuses prints a line on standard output and goes on; "
              "no error is raised.",
     .example = "rt::intr45(0x101);   // ... draw ...\n"
                "rt::intr45(3);       // back to the console"},
    {OP(46, "memory", "reserve room for a number of reals"),
     .result = "the address of `count` doubles on the heap, aligned for them.", .errors = raises(ErrOutOfMemory),
     .fallback = "returns null; the heap top stays where it was.",
     .rules = "As operation 3, for `count` x 8 bytes. Error 2 for a negative count or one that does not fit."},
    {OP(47, "number text", "read a real"), .result = "the number read.", .errors = raises(ErrIo),
     .fallback = READ_FALLBACK,
     .rules = "Before the number each `-` flips the sign and other characters are skipped; then digits, "
              "a fraction after `.`, and an exponent after `E` or `e` (its own `-` signs; `+` is skipped). "
              "Underscores inside are skipped; the scale is applied one factor of 10 at a time. `1_000.5`, "
              "`.5` and `-1.5e-3` read as expected; end of input before a digit gives 0. Error 3 "
              "when " DEVICE_ERROR_READ "."},
    {OP(48, "number text", "write a real"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "Writes `x` in the layout of operation 52 (5 places before and 5 digits after the point at "
              "start-up: 3.14159265 comes out as `    3.14159`). The last digit is rounded; digits past "
              "the 15th significant one are zeros; a negative number that rounds to 0 keeps its sign "
              "(`-0`), while -0.0 has none; NaN writes `NAN`, infinities `INF` and `-INF`, without fill. "
              "Error 3 when " DEVICE_ERROR_WRITE "."},
    {OP(49, "reals", "integer to real"), .result = "`n` as a real, exactly."},
    {OP(50, "reals", "real to nearest integer"), .result = "`x` rounded to the nearest integer, halves to even.",
     .errors = raises(ErrFixOverflow),
     .fallback = "returns 2147483647 for a large positive `x`, -2147483648 for a large negative one, 0 for NaN.",
     .rules = "2.5 gives 2, 3.5 gives 4, -2.5 gives -2. Error 9 when `x` is NaN or its rounded value "
              "lies outside the 32-bit range (2147483647.4 still fits)."},
    {OP(51, "reals", "absolute value"), .result = "`x` with its sign bit cleared."},
    {OP(52, "number text", "set the real output layout"),
     .rules = "`before` above 0: fixed point, `before` places before the point (a wider number is written "
              "whole); 0: exponent notation (`1.23457E+004`); below 0: engineering notation, the exponent a "
              "multiple of 3. `after`: digits after the point; 0 writes no point. A negative `after` rounds "
              "the fixed layout to tens (-1), hundreds (-2) and so on, and counts as 0 in the other "
              "layouts. Both start at 5 and survive a restart.",
     .example = "rt::intr52(5, 2);\n"
                "rt::intr48(0, 3.14159);   // \"    3.14\""},
    {OP(53, "reals", "square root"), .result = "the square root of `x`.", .errors = raises(ErrSqrtNegative),
     .fallback = "returns NaN.", .rules = "Error 10 when `x` is below 0 or NaN; the root of -0.0 is -0.0."},
    {OP(54, "reals", "natural logarithm"), .result = MATHS("log")},
    {OP(55, "reals", "exponential"), .result = MATHS("exp")},
    {OP(56, "reals", "sine"), .result = "the sine of `x` (radians).",
     .rules = "The run-time's own: for |x| up to 2^20 it is within one unit in the last place and the "
              "same bits on every machine, so pictures built from it match everywhere; beyond that it is "
              "the C maths library's, which may differ between machines. An infinity or a NaN gives NaN. "
              "No error."},
    {OP(57, "reals", "two-argument arc tangent"),
     .result = "the angle of the point (`x`, `y`): `atan2(y, x)` of the C maths library. Note the order: `y` first."},
    {OP(58, "reals", "floating remainder"), .result = MATHS("fmod") " -7 and 3 give -1."},
    {OP(59, "reals", "common logarithm"), .result = MATHS("log10")},
    {OP(60, "reals", "cosine"), .result = "the cosine of `x` (radians).",
     .rules = "The run-time's own, with the same bits on every machine, as operation 56."},
    {OP(61, "reals", "tangent"), .result = MATHS("tan")},
    {OP(62, "reals", "arc sine"), .result = MATHS("asin")},
    {OP(63, "reals", "arc cosine"), .result = MATHS("acos")},
    {OP(64, "reals", "floor"), .result = "the largest integer not above `x`, as a real."},
    {OP(65, "reals", "ceiling"), .result = "the smallest integer not below `x`, as a real."},
    {OP(66, "reals", "power"), .result = MATHS("pow")},
    {OP(69, "graphics text", "set the text attribute"),
     .rules = "The colours of text on the graphics screen, by depth code: 8: foreground in the low byte, "
              "background in the next (0x0F01 is colour 1 on colour 15); 0: low and high nibble; 16: low "
              "and high 16 bits; 24 and 32: the attribute is the foreground, the background 0. When "
              "foreground and background are equal the text is transparent (only its own pixels are "
              "drawn; in depth code 0 by exclusive-or). A mode switch sets 7 (0xFFAAAAAA, light grey, in "
              "depth codes 24 and 32).",
     .example = "rt::intr69(0x010E);                          // yellow on blue\n"
                "rt::intr255(6, rt::bytes(\"SCORE\"));"},
    {OP(70, "graphics text", "set the text window"),
     .rules = "Text on device 6 stays in the cells `x0` ... `x1`, `y0` ... `y1` (8 pixels a column, the font "
              "height a row). `mode` 0 scrolls the window up at its bottom, 1 wraps to its top row, 2 drops "
              "what falls outside. A `clear` other than 0 fills the window with the attribute's background. "
              "The pen goes to the window's top-left cell.",
     .example = "rt::intr70(0, 0, 19, 29, 0, 1);   // a 20-column panel on the left, cleared"},
    {OP(71, "devices", "write a zero- or 0xA0-ended text to a device"), .errors = raises(ErrIo),
     .fallback = WRITE_FALLBACK,
     .rules = "The device becomes the current one; the bytes of `s` go to it up to the first 0 or 0xA0. A "
              "null text writes nothing. Error 3 when " DEVICE_ERROR_WRITE "."},
    {OP(72, "graphics text", "recolour character cells"),
     .rules = "Gives the cells between the two corners (in any order) the colours of `attribute`: in each "
              "cell the pixels that match the one near its bottom-right corner (taken as its background) "
              "take the new background, the others the new foreground. The pen stays.",
     .example = "rt::intr72(0, 5, 19, 5, 0x0F01);   // highlight row 5 of the panel"},
    {OP(73, "memory", "allocate a block from the system library"),
     .result = "the block's address (the system allocator's `malloc`).", .errors = raises(ErrOutOfMemory),
     .fallback = "returns null.",
     .rules = "For memory that must outlive the procedure that makes it; it lives until operation 74, also "
              "across a restart. Error 2 when the allocator has no room or `bytes` is negative."},
    {OP(74, "memory", "free such a block"), .rules = "Gives back a block of operation 73 or 102; null does nothing."},
    {OP(75, "keyboard", "control-C capture on or off"),
     .rules = "`flag` other than 0: a control-C read on devices 0 and 1 no longer ends the program; it reads as "
              "3 and operation 76 reports it. 0 (the start-up setting): it ends the program."},
    {OP(76, "keyboard", "fetch and clear the captured control-C"),
     .result = "-1 when a control-C was captured since the last call, else 0."},
    {OP(77, "mouse", "show or hide the pointer"),
     .rules = "`flag` other than 0 draws the 12 x 21 arrow at the mouse position, saving the pixels under it; "
              "0 puts them back. Showing a shown pointer or hiding a hidden one does nothing. Drawing "
              "over a shown pointer is not noticed: hide it first.",
     .example = "rt::intr77(1);\n"
                "for (;;)\n"
                "    rt::intr78();   // the pointer follows the mouse"},
    {OP(78, "mouse", "move the pointer to the mouse"),
     .rules = "Reads the mouse as operation 86 does; a shown pointer that is no longer at the mouse "
              "position is moved there (its old background put back). A hidden pointer stays hidden."},
    {OP(79, "integers", "set the random seed"),
     .rules = "The generator of operation 1 goes on from `value`; 0 (or a multiple of 2^31 - 1, where "
              "the generator would stay for ever) sets 0x40000000."},
    {OP(80, "palette", "read a palette entry"),
     .result = "entry `index` AND 255 of the palette, as 0xRRGGBB with 8-bit components.",
     .rules = "All 0 until the first switch to a mode of 256 (or 128) colours, which loads the default "
              "(VGA) palette.",
     .example = "int32_t grey = rt::intr80(7);   // 0xA8A8A8 in the default palette"},
    {OP(81, "drawing", "copy an image to the screen"),
     .rules = "Copies `width` x `height` pixels from `image`, row after row with no gap, in the depth "
              "code's storage (a byte a pixel with 256 colours), to the screen at (`x`, `y`). Only rows "
              "that lie wholly on the screen's memory are copied; the rectangle is not clipped at the "
              "right edge. The last argument is not used. It is also the moment an emulated mode shows "
              "the finished frame.",
     .example = "static uint8_t frame[480 * 480];\n"
                "rt::intr81(160, 0, 480, 480, frame, 0);"},
    {OP(82, "integers", "microsecond clock"),
     .result = "the time of day in microseconds, modulo 2^32 (it wraps every 71.6 minutes).",
     .example = "int32_t t0 = rt::intr82();\n"
                "// ... a frame ...\n"
                "int32_t us = rt::wsub(rt::intr82(), t0);   // right across the wrap"},
    {OP(83, "devices", "make the next read repeat the last character"),
     .rules = "The next read of any device returns the last character read again, once; a number reader "
              "uses it to hand back the character that ended the number."},
    {OP(84, "framebuffer", "set a video mode by geometry"),
     .rules = "`width` x `height` with two pages (y up to 2 x `height` - 1 is drawable). The depth code is "
              "`depth` AND 0x38, at most 32: 8 for 256 colours, 16, 24 or 32 (0 for 128 colours with "
              "exclusive-or). The font height follows the height: 8 up to 200 lines, 14 up to 352, else "
              "16. Page 0 is cleared, the text window is the whole screen, the console cursor is hidden, "
              "the pointer is marked hidden and the mouse recentred; modes of 256 colours get the default "
              "palette. What the device cannot hold is emulated, as operation 45 says."},
    {OP(85, "mouse", "open the mouse"), .result = "-1 when the mouse device opened, 0 when not.",
     .rules = "Opens `/dev/input/mice` without waiting and puts the mouse position at the centre of the "
              "screen. Start-up and every mode switch do it too; a program without a mouse finds out here.",
     .example = "if (rt::intr85() == 0)\n"
                "    return 1;   // no mouse"},
    {OP(86, "mouse", "mouse position and buttons"),
     .result = "the address of the `MouseState` record: x (0 ... `scrwidth`), y (0 ... `scrheight`) and "
               "the buttons (bit 0 left, 1 right, 2 middle).",
     .rules = "Reads at most one movement of the mouse, without waiting. The record is the run-time's: "
              "the next call changes it in place.",
     .example = "const rt::MouseState* m = rt::intr86();\n"
                "if (m->micebut & 1)\n"
                "    rt::intr41(m->micex, m->micey, 15);"},
    {OP(87, "mouse", "mouse movement since the last call"),
     .result = "the address of the `MouseMove` record: the movement in the mouse's own counts since the "
               "previous call (dy positive downward).",
     .rules = "Reads at most one movement without waiting, and counts every movement read since its "
              "previous call, also those read by operation 86."},
    {OP(88, "console", "show or hide the console cursor"),
     .rules = "`flag` other than 0 shows the text cursor, 0 hides it. The way out shows it again."},
    {OP(89, "keyboard", "read a key as one signed code"),
     .result = "the key's byte (1 ... 255; Back Space is 8), or for a cursor or function key its scan code "
               "negated: up -72, down -80, left -75, right -77, F1 -59 ... F10 -68; 0 for a sequence "
               "the run-time does not know and at the end of input.",
     .rules = "Waits for one key. Control-C reads as 3 and does not end the program; Pause waits for "
              "the next key and reads as 0.",
     .example = "switch (rt::intr89()) {\n"
                "case 27: /* Esc */ break;\n"
                "case -72: /* up */ break;\n"
                "}"},
    {OP(90, "palette", "set a palette entry"),
     .rules = "Entry `index` AND 255 takes `red`, `green` and `blue` (their low bytes, 0 ... 255); the "
              "display's colour map follows (in an emulated mode the conversion does).",
     .example = "rt::intr90(1, 255, 128, 0);   // colour 1 is orange"},
    {OP(91, "graphics text", "address of a built-in font"),
     .result = "the 8 x 16 font for a slot of 0 or below, the 8 x 8 font for 1, the 8 x 14 font for 2 "
               "and above: 256 glyphs of one byte a row, bit 7 the leftmost pixel."},
    {OP(92, "graphics text", "install a font"),
     .rules = "Device 6 draws `font` where it drew the 8 x 16 font: 256 glyphs of `height` bytes, one a row "
              "(the layout of operation 91), which the program keeps in place. A mode switch keeps the font "
              "but draws a built-in one while the row height differs from `height`.",
     .example = "rt::intr92(8, rt::intr91(1));   // the 8 x 8 font for every text"},
    {OP(93, "keyboard", "held keys and shift state"),
     .result = "bits 0-7: the shift state (bit 0 Shift, 1 AltGr, 2 Control, 3 Alt, 4 left Shift, 5 right "
               "Shift, 6 left Control, 7 right Control) with the lock keys OR-ed over bits 4-6 (Scroll, Num, "
               "Caps Lock); the keys held now: bit 8 cursor right, 9 down, 10 left, 11 up, 12 L, 13 K, 14 J, "
               "15 I, 16 D, 17 S, 18 A, 19 W, 31 Escape.",
     .rules = "Reads the keyboard event device `/dev/input/event0`; off a virtual console the shift and "
              "lock bits read 0.",
     .example = "bool fire = rt::intr93() & (1 << 11);   // cursor up held"},
    {OP(94, "integers", "busy wait for microseconds"),
     .rules = "Returns once the clock has moved on `microseconds`; the processor stays busy. 0 or below "
              "returns at once."},
    {OP(95, "integers", "local date and time"),
     .result = "the address of the `DateTime` record, filled now in local time: year - 1900, month, day, "
               "hour, minute, second, hundredths, day of the week (0 Sunday)."},
    {OP(96, "keyboard", "push a byte into the terminal's input"), .result = "`byte`, whatever came of it.",
     .rules = "The terminal takes it as if it had been typed (TIOCSTI)."},
    {OP(97, "framebuffer", "address of the screen record"),
     .result = "the address of the `ScreenRecord`: width, height, depth code, the first pixel of page 0, "
               "the pen, the start-up geometry, the drawable height and the line length.",
     .example = "const rt::ScreenRecord* s = rt::intr97();\n"
                "rt::intr41(s->scrwidth - 1, s->scrheight - 1, 15);"},
    {OP(98, "framebuffer", "wait for the vertical retrace"), .result = "0, or -1 when the request failed.",
     .rules = "Waits for the display's next vertical blank (in an emulated mode the one of the display "
              "that shows it)."},
    {OP(99, "framebuffer", "show a display page"), .result = "0, or -1 when the device refused.",
     .rules = "Shows page `page` AND 1. Drawing on the hidden page and showing it makes frames without "
              "tearing: page 1 is the lines `scrheight` ... 2 x `scrheight` - 1.",
     .example = "int32_t hidden = 1;\n"
                "// ... draw with y + hidden * 480 ...\n"
                "rt::intr99(hidden);\n"
                "hidden ^= 1;"},
    {OP(100, "drawing", "move bytes"),
     .rules = "Copies `count` bytes from `src` to `dest`; the two may overlap. 0 or below copies nothing."},
    {OP(101, "drawing", "fill bytes"), .rules = "Stores the low byte of `value` into `count` bytes from `addr`; 0 or below stores nothing."},
    {OP(102, "memory", "resize such a block"), .result = "the block's new address (`realloc`).",
     .errors = raises(ErrOutOfMemory), .fallback = "returns the old address; the block stays valid and unchanged.",
     .rules = "A size of 0 keeps a block of one byte. Error 2 when the allocator has no room or `bytes` "
              "is negative."},
    {OP(103, "sound", "play a sound file in the background"),
     .rules = "Starts a command-line player on the file and returns at once; several calls play "
              "together. The player is the first found on the search path of `omxplayer`, `mpv "
              "--no-video --no-terminal`, `cvlc --play-and-exit`, `ffplay -nodisp -autoexit`, `pw-play`, "
              "`paplay` and `aplay -q` (WAV only), or the one the environment variable `TORUS_PLAYER` "
              "names (a name of that list brings its options, other words are the command as they "
              "stand; a named player that is not there plays nothing). It runs without a shell, its "
              "output on the null device. The name ends at a zero byte or at its first byte with bit 7 "
              "set, and reaches the player as its last argument, alone, whatever it holds (one that a "
              "player would take for an option or an address gets `./` in front). Nothing is reported "
              "back, whether a player starts or not.",
     .example = "rt::intr103(rt::bytes(\"ping.wav\"));"},
    {OP(104, "number text", "set the minimum hexadecimal digit count"),
     .rules = "Operation 27 writes at least `count` digits; 17 or more, or a negative count, sets 1. Every "
              "(re)start sets 8."},
    {OP(255, "devices", "write a zero-terminated text"), .errors = raises(ErrIo), .fallback = WRITE_FALLBACK,
     .rules = "The device becomes the current one; the bytes of `text` go to it up to the zero byte. "
              "Error 3 when " DEVICE_ERROR_WRITE ".",
     .example = "rt::intr255(0, rt::bytes(\"hello\\r\\n\"));   // on the console"},
};

#undef MATHS
#undef WRITE_FALLBACK
#undef READ_FALLBACK
#undef DEVICE_ERROR_WRITE
#undef DEVICE_ERROR_READ
#undef OP

} // namespace

// The span takes its length from the array, so a new row shows up here without another change. It
// views constant data of static lifetime: callers may keep it, or pointers to its rows, and have
// nothing to release. Rows come in the order of the table, which is that of the operation numbers;
// a caller that wants them by area has to group them itself.
std::span<const Operation> operations() { return catalogue; }

// Returns a pointer into the table, valid for the rest of the run and not to be freed. Any number
// may be passed, a negative one included, so the caller has to test for null before using the row.
// For 3 the row found has the entry "intr3" and the address of that function.
const Operation* findOperation(int32_t number)
{
    // Compares the stored number instead of indexing, because the gaps shift the rows:
    // catalogue[29] is operation 32, while this loop finds operation 29 one place earlier. The
    // search is linear, and 255, the last row, costs a pass over the whole table. Should two rows
    // carry the same number, the first one wins here, though operations would still list both.
    for (const Operation& op : catalogue)
        if (op.number == number)
            return &op;
    // Numbers in a gap end here after the whole table was compared: 28 matches nothing between 27
    // and 29, and 105 nothing between 104 and 255.
    return nullptr;
}

} // namespace rt
