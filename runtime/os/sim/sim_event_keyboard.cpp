#include "runtime/os/sim/sim_event_keyboard.h"

#include <algorithm>
#include <cstring>

#include "runtime/os/linux_abi.h"

namespace rt {

int SimEventKeyboard::ioctl(unsigned long request, void* arg)
{
    if ((request & ~lx::IocSizeMask) != lx::eviocGKey(0))
        return fail(EINVAL);   // evdev's answer to a request it does not know
    size_t len = (request & lx::IocSizeMask) >> 16;
    if (!arg && len > 0)
        return fail(EFAULT);
    size_t n = std::min(len, keyBits.size());
    if (n > 0)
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
