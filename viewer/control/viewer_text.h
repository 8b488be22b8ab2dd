// The viewer's texts as the run-time's text output takes them: no terminating zero, the
// last character marked by bit 7. They are made at compile time from ordinary literals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace viewer {

template <size_t N>
struct ViewerText {
    std::array<uint8_t, N> bytes;
    constexpr const uint8_t* data() const { return bytes.data(); }
    static constexpr size_t size() { return N; }
};

// A literal of N - 1 characters (at least one) becomes N - 1 bytes with bit 7 set on the last.
template <size_t N>
consteval ViewerText<N - 1> MakeText(const char (&literal)[N])
{
    static_assert(N >= 2, "a viewer text has at least one character");
    ViewerText<N - 1> t{};
    for (size_t i = 0; i + 1 < N; ++i) {
        if (static_cast<uint8_t>(literal[i]) >= 0x80)
            throw "viewer texts are 7-bit";   // not a constant expression: stops the build
        t.bytes[i] = static_cast<uint8_t>(literal[i]);
    }
    t.bytes[N - 2] = static_cast<uint8_t>(t.bytes[N - 2] | 0x80);
    return t;
}

} // namespace viewer
