#!/usr/bin/env python3
"""Derives the constants of runtime/io/sine.cpp: the split of pi/2, and the sine and cosine
polynomials on [-R, R], R = 0.7854 (pi/4 plus room for the rounding of the quadrant).

The polynomials minimise the relative error with a weighted Remez exchange. The leading
coefficient (-1/6 for the sine, 1/24 for the cosine) is rounded to a double first and the
others are fitted around it, so its rounding error is absorbed by the fit. Needs mpmath
(Debian: python3-mpmath); prints C++ lines and the error of the rounded polynomials.
Run: python3 scripts/sine_coefficients.py
"""
import mpmath as mp

mp.mp.dps = 60
R = mp.mpf('0.7854')
T = R * R  # the polynomials are in t = x^2


def remez(f, w, n, iters=12):
    """Coefficients c0..cn minimising max |w(t) (f(t) - sum c_i t^i)| on (0, T]."""
    m = n + 2
    pts = [T * (1 - mp.cos(mp.pi * (i + 1) / m)) / 2 for i in range(m)]
    for _ in range(iters):
        A = mp.matrix(m, m)
        b = mp.matrix(m, 1)
        for j, t in enumerate(pts):
            for i in range(n + 1):
                A[j, i] = t ** i
            A[j, n + 1] = (-1) ** j / w(t)
            b[j] = f(t)
        sol = mp.lu_solve(A, b)
        c = [sol[i] for i in range(n + 1)]

        def err(t):
            return w(t) * (f(t) - mp.polyval(c[::-1], t))
        # the new reference: local extrema of the error, refined by ternary search
        N = 2000
        grid = [T * i / N for i in range(N + 1)]
        vals = [err(t) for t in grid]
        cand = []
        for i in range(N + 1):
            left = vals[i - 1] if i > 0 else None
            right = vals[i + 1] if i < N else None
            v = abs(vals[i])
            if (left is None or v >= abs(left)) and (right is None or v >= abs(right)):
                lo, hi = grid[max(i - 1, 0)], grid[min(i + 1, N)]
                for _ in range(60):
                    a, b2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
                    if abs(err(a)) > abs(err(b2)):
                        hi = b2
                    else:
                        lo = a
                cand.append((lo + hi) / 2)
        ref = []
        for t in sorted(cand):
            e = err(t)
            if e == 0:
                continue
            if ref and mp.sign(err(ref[-1])) == mp.sign(e):
                if abs(e) > abs(err(ref[-1])):
                    ref[-1] = t
            else:
                ref.append(t)
        while len(ref) > m:
            ref.pop(0 if abs(err(ref[0])) < abs(err(ref[-1])) else -1)
        if len(ref) < m:
            raise RuntimeError("Remez lost alternation")
        pts = ref
    return c


def x_of(t):
    return mp.sqrt(t)


def split_pio2():
    """pi/2 as three parts of at most 33 significant bits and a full double."""
    rest = mp.pi / 2
    parts = []
    for _ in range(3):
        e = mp.floor(mp.log(rest, 2))
        scale = mp.mpf(2) ** (32 - e)
        p = mp.floor(rest * scale) / scale
        parts.append(p)
        rest -= p
    parts.append(mp.mpf(float(rest)))
    return parts, rest - parts[-1]


def main():
    parts, left = split_pio2()
    for name, p in zip("abcd", parts):
        print("constexpr double kPio2%s = %s;" % (name, float(p).hex()))
    print("// pi/2 - sum of parts = %s" % mp.nstr(left, 5))
    print("constexpr double kTwoOverPi = %s;" % float(2 / mp.pi).hex())

    # sine: sin x = x + x^3 (S1 + t S2 + ... + t^5 S6), S1 = -1/6 rounded
    s1 = float(mp.mpf(-1) / 6)

    def fs(t):
        x = x_of(t)
        return (mp.sin(x) - x - s1 * x ** 3) / x ** 5 if t else mp.mpf(1) / 120

    def ws(t):
        x = x_of(t)
        return x ** 4 * x / mp.sin(x) if t else mp.mpf(0)
    sin_c = [s1] + [float(c) for c in remez(fs, ws, 4)]

    # cosine: cos x = 1 - t/2 + t^2 (C1 + t C2 + ... + t^5 C6), C1 = 1/24 rounded
    c1 = float(mp.mpf(1) / 24)

    def fc(t):
        return (mp.cos(x_of(t)) - 1 + t / 2 - c1 * t ** 2) / t ** 3 if t else mp.mpf(-1) / 720

    def wc(t):
        return t ** 3 / mp.cos(x_of(t))
    cos_c = [c1] + [float(c) for c in remez(fc, wc, 4)]

    for i, c in enumerate(sin_c):
        print("constexpr double S%d = %s;" % (i + 1, c.hex()))
    for i, c in enumerate(cos_c):
        print("constexpr double C%d = %s;" % (i + 1, c.hex()))

    # the error of the polynomials with the rounded coefficients, in exact arithmetic
    xs = mp.linspace(mp.mpf('1e-4'), R, 20000)
    es = max(abs((x + x ** 3 * mp.polyval([mp.mpf(c) for c in sin_c[::-1]], x * x)) / mp.sin(x) - 1)
             for x in xs)
    ec = max(abs((1 - x * x / 2 + x ** 4 * mp.polyval([mp.mpf(c) for c in cos_c[::-1]], x * x))
                 / mp.cos(x) - 1) for x in xs)
    print("// relative error: sine 2^%s, cosine 2^%s" % (mp.nstr(mp.log(es, 2), 4),
                                                       mp.nstr(mp.log(ec, 2), 4)))


if __name__ == "__main__":
    main()
