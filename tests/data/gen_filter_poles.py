"""Largest pole magnitudes of single-precision band-pass and low-pass designs.

Follows the design formulas (every stored quantity rounded to float32 from a
double computation on float operands) and finds the poles with numpy.roots.
Run with /usr/bin/python3; the values are copied into tests/common/filter_test.cpp.
"""
import numpy as np

f = np.float32
PI = f(np.arcsin(f(1.0)) * 2.0)


def c_of(ns, k):
    return f(np.cos(float(PI) * (2 * (ns + k) - 1) / (4 * ns)))


def bandpass(flo, fhi, dt, ns):
    flo, fhi, dt = f(flo), f(fhi), f(dt)
    w1 = f(np.tan(float(PI) * float(flo) * float(dt)))
    w2 = f(np.tan(float(PI) * float(fhi) * float(dt)))
    bw = f(float(w2) - float(w1))
    p = f(float(bw) * float(bw) + 2.0 * float(w1) * float(w2))
    q = f((float(w1) * float(w2)) * (float(w1) * float(w2)))
    largest = 0.0
    for k in range(1, ns + 1):
        r = f(-2.0 * float(c_of(ns, k)) * float(bw))
        s = f(float(r) * float(w1) * float(w2))
        g = f(1.0 + float(r) + float(p) + float(s) + float(q))
        b = f((-4.0 - 2.0 * float(r) + 2.0 * float(s) + 4.0 * float(q)) / float(g))
        c = f((6.0 - 2.0 * float(p) + 6.0 * float(q)) / float(g))
        d = f((2.0 * float(r) - 2.0 * float(s) + 4.0 * float(q) - 4.0) / float(g))
        e = f((1.0 - float(r) + float(p) - float(s) + float(q)) / float(g))
        roots = np.roots([1.0, float(b), float(c), float(d), float(e)])
        largest = max(largest, max(abs(roots)))
    return largest


for args in [(4990, 4999, 100e-6, 1), (9900, 9999, 50e-6, 1), (495, 499.9, 1e-3, 1), (100, 200, 1e-3, 4)]:
    print(args, "%.6f" % bandpass(*args))
