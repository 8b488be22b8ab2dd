// Signed 32-bit division truncated toward zero, as the rasterizer needs it: four numerators
// per edge and three per span over one divisor, without the processor's integer division for
// the usual divisors.
#pragma once

#include <array>
#include <cstdint>

namespace viewer {

namespace quotient_detail {

// n / d = (n * m) >> shift for every 0 <= n < 2^31, with l = ceil(log2 d), shift = 31 + l and
// m = ceil(2^shift / d): m * d lies between 2^shift and 2^shift + 2^l, which keeps the error
// of the product below one step of the quotient, and m < 2^32.
struct Reciprocal {
    uint32_t m;
    uint32_t shift;
};

constexpr int32_t SmallDivisors = 1024;

constexpr std::array<Reciprocal, SmallDivisors> MakeReciprocals()
{
    std::array<Reciprocal, SmallDivisors> table{};
    for (uint32_t d = 1; d < SmallDivisors; ++d) {
        uint32_t l = 0;
        while ((uint32_t{1} << l) < d)
            ++l;
        const uint64_t power = uint64_t{1} << (31 + l);
        table[d] = {static_cast<uint32_t>((power + d - 1) / d), 31 + l};
    }
    return table;
}

inline constexpr std::array<Reciprocal, SmallDivisors> Reciprocals = MakeReciprocals();

} // namespace quotient_detail

// a / b truncated toward zero, for one divisor b >= 1 and any number of numerators a, with
// the reciprocal looked up once. Divisors below 1024 multiply by a reciprocal; larger ones
// (and a = -2^31) divide in doubles: the quotient of two 32-bit integers rounded to a double
// lies closer to the true quotient than any integer it does not equal, so truncating it is
// exact.
class Divider {
public:
    explicit Divider(int32_t b) : b_(b), small_(b < quotient_detail::SmallDivisors)
    {
        if (small_)
            r_ = quotient_detail::Reciprocals[b];
    }

    int32_t operator()(int32_t a) const
    {
        const uint32_t n = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
        if (small_ && n < 0x80000000u) {
            const int32_t q = static_cast<int32_t>((uint64_t{n} * r_.m) >> r_.shift);
            return a < 0 ? -q : q;
        }
        return static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(b_));
    }

private:
    int32_t b_;
    bool small_;
    quotient_detail::Reciprocal r_{};
};

inline int32_t Quotient(int32_t a, int32_t b) { return Divider(b)(a); }

} // namespace viewer
