#include "runtime/io/number_text.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/io/console.h"
#include "runtime/io/dispatch.h"

namespace rt {

namespace {

// Rounding increments: entry k is half a unit of the k-th decimal place.
constexpr double rndtbl[16] = {0.5,   0.05,  5e-3,  5e-4,  5e-5,  5e-6,  5e-7,  5e-8,
                               5e-9,  5e-10, 5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16};
constexpr double f10_0 = 10.0;
constexpr double f1000_0 = 1000.0;
constexpr double f0_5 = 0.5;
constexpr double f1_0 = 1.0;
constexpr double f0_0 = 0.0;

constexpr uint8_t infmsg[] = "INF";
constexpr uint8_t nanmsg[] = "NAN";
constexpr char hexchars[] = "0123456789ABCDEF";

enum class Layout { Fixed, Exponent, Engineering };

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int32_t hexValue(int32_t c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One character of a real number, underscores skipped.
int32_t getdig()
{
    int32_t c;
    do
        c = chin();
    while (c == '_');
    return c;
}

void addin(double& v, int32_t digit) { v = v * f10_0 + static_cast<double>(digit - '0'); }

// The digits of a real's mantissa, 0 <= v < 1, from the highest down. Only `sigfig` digits
// are computed; the rest are written as zeros. A mantissa that rounding carried into a new
// leading digit is a 1 and zeros: the digit step would take 0.1 for a 0 and a 9 (its
// nearest integer to 1.0 - 0.5 ties to even), which reads as 9 in place of 10.
class Digits {
public:
    Digits(double v, bool carried) : v_(v), carried_(carried) {}
    void write(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            if (budget_ == 0) {
                fchout('0');
                continue;
            }
            if (carried_) {
                fchout(budget_ == sigfig ? '1' : '0');
                --budget_;
                continue;
            }
            v_ = v_ * f10_0;
            // The nearest integer to v - 0.5 under the default rounding, ties to even. v is in
            // [0, 10], so the conversion below is always in range.
            int32_t digit = static_cast<int32_t>(std::nearbyint(v_ - f0_5));
            if (digit > 9)
                digit = 9;
            fchout('0' + digit);
            v_ = v_ - static_cast<double>(digit);
            --budget_;
        }
    }

private:
    double v_;
    bool carried_;
    int32_t budget_ = sigfig;
};

// The mantissa part of a real: fill, sign, integer digits, point and fraction. `e` is the
// exponent of the exponent and engineering layouts; rounding may raise it.
void fixpt(double v, bool negative, int32_t width, Layout layout, int32_t& e)
{
    // A negative count of digits after the point rounds the fixed layout to tens, hundreds
    // and so on. A mantissa keeps its leading digit, so the other layouts take it as 0.
    const int32_t f2 = layout == Layout::Fixed ? dseg.form2 : std::max(dseg.form2, 0);
    bool small = v < f1_0;
    bool carried = false;
    int32_t d = 0;
    if (v != f0_0) {
        while (v >= f1_0) {   // divten: d becomes the number of integer digits
            v = v / f10_0;
            ++d;
        }
        int32_t k = wadd(f2, d);   // fround: half a unit of the last digit written
        if (k > 15 || k < 0)
            k = 15;
        v = v + rndtbl[k];
        if (v >= f1_0) {   // rounding made a new leading digit
            small = false;
            carried = true;
            v = v / f10_0;
            switch (layout) {
            case Layout::Exponent:
                e = wadd(e, 1);
                break;
            case Layout::Fixed:
                ++d;
                break;
            case Layout::Engineering:
                if (d == 3) {
                    e = wadd(e, 3);
                    d = 1;
                } else {
                    ++d;
                }
                break;
            }
        }
    }
    int32_t whole = d;   // integer digits above the place rounded to
    if (f2 < 0) {
        whole = wadd(d, f2);
        if (whole <= 0) {   // rounded away entirely: written as a zero
            v = f0_0;
            d = whole = 0;
            small = true;
            carried = false;
        }
    }
    int32_t fill = wsub(wsub(wsub(width, d), small ? 1 : 0), negative ? 1 : 0);
    for (; fill > 0; --fill)
        fchout(' ');
    if (negative)
        fchout('-');
    if (small)
        fchout('0');
    Digits digits(v, carried);
    digits.write(whole);
    for (int32_t i = whole; i < d; ++i)
        fchout('0');
    if (f2 > 0) {
        fchout('.');
        digits.write(f2);
    }
}

// "E", the sign and at least three digits of the exponent.
void expout(int32_t e)
{
    fchout('E');
    fchout(e >= 0 ? '+' : '-');
    uint32_t a = e >= 0 ? static_cast<uint32_t>(e) : 0u - static_cast<uint32_t>(e);
    if (a < 100)
        fchout('0');
    if (a < 10)
        fchout('0');
    numout(a);
}

} // namespace

void fchout(int32_t c) { chout(c); }

void numout(uint32_t n)
{
    uint8_t digits[10];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<uint8_t>('0' + n % 10u);
        n /= 10u;
    } while (n != 0);
    while (count > 0)
        fchout(digits[--count]);
}

void intout(int32_t n)
{
    uint32_t u = static_cast<uint32_t>(n);
    if (n < 0) {
        fchout('-');
        u = 0u - u;   // -2147483648 comes out right
    }
    numout(u);
}

void flout(double x)
{
    if (std::isnan(x)) {
        intr12b(nanmsg);
        return;
    }
    if (std::isinf(x)) {
        if (x < f0_0)
            fchout('-');
        intr12b(infmsg);
        return;
    }
    const bool negative = x < f0_0;   // -0.0 is not negative
    double v = std::fabs(x);
    int32_t e = 0;
    const int32_t f1 = dseg.form1;
    if (f1 > 0) {
        fixpt(v, negative, f1, Layout::Fixed, e);
        return;
    }
    // Exponent layout: mantissa in 1 .. below 10. Engineering: 1 .. below 1000, e in steps of 3.
    const double step = f1 == 0 ? f10_0 : f1000_0;
    const int32_t stepExp = f1 == 0 ? 1 : 3;
    if (v != f0_0) {
        while (v < f1_0) {
            v = v * step;
            e -= stepExp;
        }
        while (v >= step) {
            v = v / step;
            e += stepExp;
        }
    }
    fixpt(v, negative, f1 == 0 ? 2 : 4, f1 == 0 ? Layout::Exponent : Layout::Engineering, e);
    expout(e);
}

int32_t intin()
{
    for (;;) {
        int32_t value = 0;
        bool negative = false;
        bool seen = false;
        int32_t c = chin();
        if (c == '-') {
            negative = true;
            c = chin();
        }
        for (;;) {
            if (negative || seen)
                while (c == '_')
                    c = chin();
            if (c == EOF_CHAR)
                return negative ? wneg(value) : value;
            if (!isDigit(c))
                break;
            value = wadd(wmul(value, 10), c - '0');
            seen = true;
            c = chin();
        }
        if (seen)
            return negative ? wneg(value) : value;
        // Nothing but a stray character so far: start again, the sign forgotten.
    }
}

int32_t hexin()
{
    uint32_t value = 0;
    int32_t digits = 0;
    for (;;) {
        int32_t c = chin();
        if (c == '_')
            continue;
        if (c == EOF_CHAR)
            break;
        int32_t d = hexValue(c);
        if (d < 0) {
            if (digits > 0)
                break;
            continue;
        }
        value = value * 16u + static_cast<uint32_t>(d);
        if (++digits == 8)   // a full word: the next character is left unread
            break;
    }
    return static_cast<int32_t>(value);
}

double flin()
{
    double v = f0_0;
    int32_t scale = 0;
    bool negative = false;
    int32_t c;
    bool fraction;
    for (;;) {   // before the number
        c = chin();
        if (c == '-') {
            negative = !negative;
        } else if (c == EOF_CHAR) {
            return f0_0;
        } else if (isDigit(c)) {
            fraction = false;
            break;
        } else if (c == '.') {
            fraction = true;
            break;
        }
    }
    if (!fraction) {
        while (isDigit(c)) {
            addin(v, c);
            c = getdig();
        }
        fraction = c == '.';
    }
    if (fraction) {
        c = getdig();
        while (isDigit(c)) {
            addin(v, c);
            scale = wsub(scale, 1);
            c = getdig();
        }
    }
    if (c == 'E' || c == 'e') {
        bool expNegative = false;
        do {
            c = chin();
            if (c == '-')
                expNegative = !expNegative;
        } while (c != EOF_CHAR && !isDigit(c));
        int32_t n = 0;
        while (isDigit(c)) {
            n = wadd(wmul(n, 10), c - '0');
            c = getdig();
        }
        scale = expNegative ? wsub(scale, n) : wadd(scale, n);
    }
    // One rounding per step. Once v is 0 or infinite further steps cannot change it, so
    // they are left out (a huge exponent would otherwise take billions of steps).
    for (; scale > 0 && v != f0_0 && !std::isinf(v); --scale)
        v = v * f10_0;
    for (; scale < 0 && v != f0_0 && !std::isinf(v); ++scale)
        v = v / f10_0;
    return negative ? -v : v;
}

int32_t intr10(int32_t device)
{
    dseg.nowdev = device;
    return intin();
}

void intr11(int32_t device, int32_t n)
{
    ConsoleRun run;
    dseg.nowdev = device;
    intout(n);
}

int32_t intr26(int32_t device)
{
    dseg.nowdev = device;
    return hexin();
}

void intr27(int32_t device, int32_t n)
{
    ConsoleRun run;
    dseg.nowdev = device;
    uint32_t u = static_cast<uint32_t>(n);
    int32_t significant = 1;
    for (uint32_t rest = u >> 4; rest != 0; rest >>= 4)
        ++significant;
    for (int32_t i = significant; i < dseg.hexdigits; ++i)
        fchout('0');
    for (int32_t shift = (significant - 1) * 4; shift >= 0; shift -= 4)
        fchout(hexchars[(u >> shift) & 15u]);
}

void intr104(int32_t count) { dseg.hexdigits = static_cast<uint32_t>(count) >= 17u ? 1 : count; }

double intr47(int32_t device)
{
    dseg.nowdev = device;
    return flin();
}

void intr48(int32_t device, double x)
{
    ConsoleRun run;
    dseg.nowdev = device;
    flout(x);
}

void intr52(int32_t before, int32_t after)
{
    dseg.form1 = before;
    dseg.form2 = after;
}

} // namespace rt
