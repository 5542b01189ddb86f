#!/usr/bin/env python3
"""Reference weights and WNORM of the six data windows, bit for bit.

Every float operation is emulated: each +, -, *, / of two float values is
done in double and rounded to float (exact for these operations), and each
cosine and square root is taken in double of the float argument and rounded
to float. The evaluation order is the one the windows are defined with:
(2pi*T)/R, (10pi*T)/R with 10pi = 10 * pi, X = 2pi*T with (X/R), (2X/R),
(3X/R), and the cosine sums from left to right.

Output lines: letter N i weight_bits   (i = 1 ... N)
              letter N 0 wnorm_bits
with the bits of the float as 8 hex digits.
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


PI = f32(f32(math.asin(1.0)) * 2.0)
TWO_PI = f32(2.0 * PI)
TEN_PI = f32(10.0 * PI)


def fcos(x):
    return f32(math.cos(x))


def cosine_sum(a, t, r):
    a0, a1, a2, a3 = (f32(v) for v in a)
    x = f32(TWO_PI * t)
    s = f32(a0 - f32(a1 * fcos(f32(x / r))))
    s = f32(s + f32(a2 * fcos(f32(f32(2.0 * x) / r))))
    return f32(s - f32(a3 * fcos(f32(f32(3.0 * x) / r))))


def weight(letter, i, n, m, t, r):
    h = f32(r / 2.0)
    if letter == 'H':
        return f32(f32(1.0 - fcos(f32(f32(TWO_PI * t) / r))) / 2.0)
    if letter == 'P':
        return f32(1.0 - f32(abs(f32(t - h)) / h))
    if letter == 'W':
        q = f32(f32(t - h) / h)
        return f32(1.0 - f32(q * q))
    if letter == 'T':
        if i <= m or i > n - m:
            return f32(f32(1.0 - fcos(f32(f32(TEN_PI * t) / r))) / 2.0)
        return 1.0
    if letter == 'S':
        return cosine_sum((0.355768, 0.487396, 0.144232, 0.012604), t, r)
    if letter == 'D':
        return cosine_sum((0.3125, 0.46875, 0.1875, 0.03125), t, r)
    raise ValueError(letter)


def window(letter, n):
    m = int(f32(f32(float(n)) / 10.0))
    r = f32(float(n - 1))
    total = 0.0
    out = []
    for i in range(1, n + 1):
        w = weight(letter, i, n, m, f32(float(i - 1)), r)
        out.append(w)
        total = f32(total + f32(w * w))
    wnorm = f32(math.sqrt(f32(1.0 / f32(total / f32(float(n))))))
    return out, wnorm


CASES = [(letter, 8) for letter in 'HPTWSD'] + [('T', 20), ('T', 64), ('S', 32), ('D', 32)]

if __name__ == '__main__':
    with open('window_weights.txt', 'w') as f:
        for letter, n in CASES:
            wt, wnorm = window(letter, n)
            for i, w in enumerate(wt, start=1):
                f.write('%s %d %d %08x\n' % (letter, n, i, bits(w)))
            f.write('%s %d 0 %08x\n' % (letter, n, bits(wnorm)))
