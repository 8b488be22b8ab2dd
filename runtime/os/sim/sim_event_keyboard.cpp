#include "runtime/os/sim/sim_event_keyboard.h"

#include <algorithm>
#include <cstring>

namespace rt {

namespace {

// EVIOCGKEY(len) = _IOC(_IOC_READ, 'E', 0x18, len): the length sits in bits 16..29.
constexpr unsigned long iocSizeMask = 0x3FFF0000ul;
constexpr unsigned long eviocgkeyBase = 0x80004518ul;

} // namespace

int SimEventKeyboard::ioctl(unsigned long request, void* arg)
{
    if ((request & ~iocSizeMask) != eviocgkeyBase)
        return fail(EINVAL);   // evdev's answer to a request it does not know
    size_t len = (request & iocSizeMask) >> 16;
    size_t n = std::min(len, keyBits.size());
    std::memcpy(arg, keyBits.data(), n);
    return static_cast<int>(n);   // evdev returns the number of bytes copied
}

void SimEventKeyboard::press(int code)
{
    if (code >= 0 && code < keyCount)
        keyBits[static_cast<size_t>(code) / 8] |= static_cast<uint8_t>(1u << (code % 8));
}

void SimEventKeyboard::release(int code)
{
    if (code >= 0 && code < keyCount)
        keyBits[static_cast<size_t>(code) / 8] &= static_cast<uint8_t>(~(1u << (code % 8)));
}

} // namespace rt
