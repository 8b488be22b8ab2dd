/*
 * Ties operation numbers to functions at compile time and serves the result as a read-only table,
 * whole or one row at a time. Each row takes the address of a declared function, which is why
 * headers from all over the run-time are included here: a row whose function has no declaration in
 * them does not compile. Callers start from a number, get a row or null, and cast the stored
 * address back before the call. Nothing here calls an operation.
 */
#include "runtime/top/catalogue.h"

#include "runtime/base/errors.h"
#include "runtime/base/heap.h"
#include "runtime/base/integers.h"
#include "runtime/top/startup.h"
#include "runtime/io/console.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/files.h"
#include "runtime/io/keyboard.h"
#include "runtime/io/number_text.h"
#include "runtime/io/reals.h"
#include "runtime/io/sound.h"
#include "runtime/mouse/mouse.h"
#include "runtime/video/drawing.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/io/graphics_input.h"
#include "runtime/video/graphics_text.h"
#include "runtime/video/palette.h"

namespace rt {

namespace {

// One row per operation; the entry's name and address both come from its number.
#define OP(n, area, role) Operation{n, "intr" #n, area, role, reinterpret_cast<OperationEntry>(&intr##n)}

// The number in a row must be a plain decimal literal, because the macro pastes its spelling: 45
// gives "intr45" and the address of intr45, while a named constant would paste its own name. Keep
// the rows ascending, as callers are promised that order. A row's position is not its number: 28,
// 30, 31 and 34 to 38 are absent, so number 40 sits at index 32. The area is a label, not a header
// name: 45 and 84 say "framebuffer" but are declared in mode_switch.h. "Such a block" in 74 and
// 102 means one from 73, not program heap bytes from 3.
const Operation catalogue[] = {
    OP(0, "integers", "absolute value"),
    OP(1, "integers", "random integer below a range"),
    OP(2, "integers", "remainder of the last division"),
    OP(3, "memory", "reserve bytes on the program heap"),
    OP(4, "integers", "exchange the bytes of each 16-bit half"),
    OP(5, "integers", "low byte as a signed number"),
    OP(6, "start-up", "restart the application"),
    OP(7, "devices", "read one character"),
    OP(8, "devices", "write one character"),
    OP(9, "devices", "write carriage return and line feed"),
    OP(10, "number text", "read a decimal integer"),
    OP(11, "number text", "write a decimal integer"),
    OP(12, "devices", "write a text ended by a high-bit byte"),
    OP(13, "devices", "open a device for input"),
    OP(14, "devices", "open a device for output"),
    OP(15, "devices", "close a device"),
    OP(16, "errors", "abort the application"),
    OP(17, "errors", "set the trap mask"),
    OP(18, "memory", "free bytes left on the program heap"),
    OP(19, "start-up", "read the restart flag"),
    OP(20, "memory", "current heap top"),
    OP(21, "memory", "set the heap top (release to a mark)"),
    OP(22, "errors", "fetch and clear the last error number"),
    OP(23, "console", "move the text cursor"),
    OP(24, "files", "attach a file handle to the input or output side of device 3"),
    OP(25, "start-up", "set the restart flag"),
    OP(26, "number text", "read a hexadecimal number"),
    OP(27, "number text", "write a hexadecimal number"),
    OP(29, "files", "open a file by name"),
    OP(32, "files", "release a file handle"),
    OP(33, "keyboard", "test for a waiting key"),
    OP(39, "console", "timed pause (no sound)"),
    OP(40, "drawing", "clear the screen"),
    OP(41, "drawing", "plot a pixel"),
    OP(42, "drawing", "draw a line from the pen"),
    OP(43, "drawing", "move the pen"),
    OP(44, "drawing", "read a pixel"),
    OP(45, "framebuffer", "set a video mode by number"),
    OP(46, "memory", "reserve room for a number of reals"),
    OP(47, "number text", "read a real"),
    OP(48, "number text", "write a real"),
    OP(49, "reals", "integer to real"),
    OP(50, "reals", "real to nearest integer"),
    OP(51, "reals", "absolute value"),
    OP(52, "number text", "set the real output layout"),
    OP(53, "reals", "square root"),
    OP(54, "reals", "natural logarithm"),
    OP(55, "reals", "exponential"),
    OP(56, "reals", "sine"),
    OP(57, "reals", "two-argument arc tangent"),
    OP(58, "reals", "floating remainder"),
    OP(59, "reals", "common logarithm"),
    OP(60, "reals", "cosine"),
    OP(61, "reals", "tangent"),
    OP(62, "reals", "arc sine"),
    OP(63, "reals", "arc cosine"),
    OP(64, "reals", "floor"),
    OP(65, "reals", "ceiling"),
    OP(66, "reals", "power"),
    OP(69, "graphics text", "set the text attribute"),
    OP(70, "graphics text", "set the text window"),
    OP(71, "graphics text", "write a zero- or 0xA0-ended text to a device"),
    OP(72, "graphics text", "recolour character cells"),
    OP(73, "memory", "allocate a block from the system library"),
    OP(74, "memory", "free such a block"),
    OP(75, "keyboard", "control-C capture on or off"),
    OP(76, "keyboard", "fetch and clear the captured control-C"),
    OP(77, "mouse", "show or hide the pointer"),
    OP(78, "mouse", "move the pointer to the mouse"),
    OP(79, "integers", "set the random seed"),
    OP(80, "palette", "read a palette entry"),
    OP(81, "drawing", "copy an image to the screen"),
    OP(82, "integers", "microsecond clock"),
    OP(83, "devices", "make the next read repeat the last character"),
    OP(84, "framebuffer", "set a video mode by geometry"),
    OP(85, "mouse", "open the mouse"),
    OP(86, "mouse", "mouse position and buttons"),
    OP(87, "mouse", "mouse movement since the last call"),
    OP(88, "console", "show or hide the console cursor"),
    OP(89, "keyboard", "read a key as one signed code"),
    OP(90, "palette", "set a palette entry"),
    OP(91, "graphics text", "address of a built-in font"),
    OP(92, "graphics text", "install a font"),
    OP(93, "keyboard", "held keys and shift state"),
    OP(94, "integers", "busy wait for microseconds"),
    OP(95, "integers", "local date and time"),
    OP(96, "keyboard", "push a byte into the terminal's input"),
    OP(97, "framebuffer", "address of the screen record"),
    OP(98, "framebuffer", "wait for the vertical retrace"),
    OP(99, "framebuffer", "show a display page"),
    OP(100, "drawing", "move bytes"),
    OP(101, "drawing", "fill bytes"),
    OP(102, "memory", "resize such a block"),
    OP(103, "sound", "play a sound file in the background"),
    OP(104, "number text", "set the minimum hexadecimal digit count"),
    OP(255, "devices", "write a zero-terminated text"),
};

#undef OP

} // namespace

// The span takes its length from the array, so a new row is included without a count to update. It
// views static storage and stays valid until the program ends.
std::span<const Operation> operations() { return catalogue; }

// The pointer leads into the static table, so the caller may keep it and must not free it. For 84
// the stored address has to be cast to a function taking three int32_t before it is called.
const Operation* findOperation(int32_t number)
{
    // Numbers are compared row by row because the gaps rule out indexing; 40 is found at the 33rd
    // comparison. The scan does not rely on the order, and if a number were entered twice the
    // earlier row would win.
    for (const Operation& op : catalogue)
        if (op.number == number)
            return &op;
    // Reached after the whole table for a gap such as 28, for a negative number and for anything
    // above 255. Callers test for null before they read the address.
    return nullptr;
}

} // namespace rt
