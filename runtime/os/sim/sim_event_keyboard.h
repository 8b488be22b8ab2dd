// The simulated keyboard event device "/dev/input/event0": a map of held keys that
// EVIOCGKEY reads, as the kernel's evdev keeps it. Tests press and release keys.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/os/sim/sim_device.h"

namespace rt {

class SimEventKeyboard : public SimDevice {
public:
    static constexpr int keyCount = 0x300;   // KEY_CNT: the map is 96 bytes

    int ioctl(unsigned long request, void* arg) override;

    void press(int code);
    void release(int code);

    std::array<uint8_t, keyCount / 8> keyBits{};
};

} // namespace rt
