#include "runtime/base/integers.h"

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/int32.h"
#include "runtime/os/os.h"

namespace rt {

UnsignedDivision udiv(uint32_t dividend, uint32_t divisor)
{
    // The signed division never passes 0 here, but a program may: error 1, as for signed.
    if (divisor == 0) {
        error(ErrDivZero);
        return {0xFFFFFFFFu, 0};
    }
    return {dividend / divisor, dividend % divisor};
}

SignedDivision sdiv(int32_t dividend, int32_t divisor)
{
    if (divisor == 0) {
        error(ErrDivZero);
        // Reached only when error 1 is untrapped; a trapped one throws out of error and leaves
        // dseg.remain as it was.
        dseg.remain = 0;
        return {dividend < 0 ? -2147483647 : 2147483647, 0};
    }
    // Dividing the magnitudes keeps -2147483648 / -1 defined: 2^31 / 1 wraps back to itself.
    uint32_t magnitude = dividend < 0 ? 0u - static_cast<uint32_t>(dividend) : static_cast<uint32_t>(dividend);
    uint32_t by = divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
    UnsignedDivision u = udiv(magnitude, by);
    int32_t quotient = static_cast<int32_t>((dividend < 0) != (divisor < 0) ? 0u - u.quotient : u.quotient);
    // -7 / 2 divides 7 by 2 to get 3 and 1, then negates both: quotient -3, remainder -1.
    int32_t remainder = static_cast<int32_t>(dividend < 0 ? 0u - u.remainder : u.remainder);
    dseg.remain = remainder;
    return {quotient, remainder};
}

int32_t sdivx(int32_t dividend, int32_t divisor) { return sdiv(dividend, divisor).quotient; }

Wide mulWide(uint64_t a, uint64_t b)
{
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Sums three values below 2^32, so it cannot overflow; its upper half is the carry into the
    // high word.
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return Wide{p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

Wide addWide(Wide a, uint64_t b)
{
    const uint64_t lo = a.lo + b;
    // An unsigned sum smaller than one of its operands has wrapped, which is the carry.
    return Wide{a.hi + (lo < a.lo ? 1 : 0), lo};
}

uint64_t divWide(Wide n, uint64_t d)
{
    if (n.hi == 0 && d != 0)
        return n.lo / d;   // the common case: the machine's own division
    // Long division, a bit at a time; the remainder stays below 2d, so 65 bits hold it.
    uint64_t q = 0;
    Wide r{0, 0};
    for (int bit = 127; bit >= 0; --bit) {
        r.hi = (r.hi << 1) | (r.lo >> 63);
        r.lo = (r.lo << 1) | ((bit >= 64 ? n.hi >> (bit - 64) : n.lo >> bit) & 1);
        if (r.hi != 0 || r.lo >= d) {
            // When r.lo < d here, the shift has moved a bit into r.hi; the low subtraction wraps
            // and borrows that bit.
            r = Wide{r.hi - (r.lo < d ? 1 : 0), r.lo - d};
            if (bit < 64)
                q |= uint64_t{1} << bit;
        }
    }
    return q;
}

int32_t intr0(int32_t n) { return n < 0 ? wneg(n) : n; }
int32_t intr2() { return dseg.remain; }

int32_t intr4(int32_t n)
{
    uint32_t u = static_cast<uint32_t>(n);
    // 0x12345678 becomes 0x34127856.
    return static_cast<int32_t>(((u & 0x00FF00FFu) << 8) | ((u >> 8) & 0x00FF00FFu));
}

int32_t intr5(int32_t n) { return static_cast<int8_t>(static_cast<uint8_t>(n)); }

int32_t intr82()
{
    timeval tv{};
    (void)os().gettimeofday(&tv);
    uint64_t us = static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
    // Keeping the low 32 bits makes the clock wrap about every 71.6 minutes, so only differences
    // between readings are meaningful.
    return static_cast<int32_t>(static_cast<uint32_t>(us));
}

void intr94(int32_t microseconds)
{
    // The time passed is summed from reading to reading, each step taken modulo 2^32, so it
    // rides over the clock's wrap and only grows: a wait close to 2^31 us ends even when no
    // reading lands on its last microsecond.
    uint32_t last = static_cast<uint32_t>(intr82());
    uint64_t passed = 0;
    while (microseconds > 0 && passed < static_cast<uint64_t>(microseconds)) {
        const uint32_t now = static_cast<uint32_t>(intr82());
        passed += now - last;
        last = now;
    }
}

DateTime* intr95()
{
    (void)os().gettimeofday(&dseg.timet);
    time_t seconds = dseg.timet.tv_sec;
    struct tm local{};
    // If the conversion fails, dseg.dtime keeps its earlier contents and its address is still
    // returned.
    if (os().localtime(&seconds, &local)) {
        dseg.dtime = DateTime{
            static_cast<uint8_t>(local.tm_year),
            static_cast<uint8_t>(local.tm_mon + 1),
            static_cast<uint8_t>(local.tm_mday),
            static_cast<uint8_t>(local.tm_hour),
            static_cast<uint8_t>(local.tm_min),
            static_cast<uint8_t>(local.tm_sec),
            static_cast<uint8_t>(dseg.timet.tv_usec / 10000),
            static_cast<uint8_t>(local.tm_wday),
        };
    }
    return &dseg.dtime;
}

} // namespace rt
