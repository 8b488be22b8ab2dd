// Where an emulated mode is shown. The emulation keeps the off-screen surface, finds the rows
// that changed and converts them; a target is the display that takes the converted rows: one
// or two buffers of pixels in a layout it describes, and the means to show one of them.
#pragma once

#include <cstdint>

#include "runtime/base/emulation_state.h"

namespace rt {

class PresentTarget {
public:
    // Takes the display for an emulated mode of w x h pixels of depth code `code`; fills
    // `layout`. False if the display cannot show it (nothing is then held).
    virtual bool open(int32_t width, int32_t height, int32_t code, DisplayLayout& layout) = 0;
    // The buffer on the display (or on its way there).
    virtual int32_t shownBuffer() = 0;
    // The buffer the next present writes into; it is not being shown.
    virtual int32_t backBuffer() = 0;
    // Shows the buffer just written.
    virtual void show(int32_t buffer) = 0;
    // Operation 98: waits for the display's next vertical retrace.
    virtual int32_t waitRetrace() = 0;
    // Gives the display back.
    virtual void close() = 0;

protected:
    ~PresentTarget() = default;
};

// The targets, one file each.
PresentTarget* fbdevTarget();
PresentTarget* kmsTarget();

} // namespace rt
