#!/usr/bin/env python3
"""Reference residuals of the straight-line removal, bit for bit.

Every float operation is emulated (done in double, rounded to float). The
sums Sy and Siy are plain running sums in order; the closed forms are
St = ((dt*n)*(n+1))/2 and Stt = ((((dt*dt)*n)*(n+1))*(2n+1))/6, with each
integer converted to float where it meets a float; then D = n*Stt - St*St,
a = (Sy*Stt - St*Sty)/D, b = (n*Sty - St*Sy)/D and
x(i) = (x(i) - (b*dt)*i) - a.

The inputs are x(i) = f32(sin(0.7 i) + 0.05 i), i = 1 ... n.
Output lines: n dt_bits i input_bits residual_bits   (8 hex digits each)
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def detrend(x, dt):
    n = len(x)
    sy = 0.0
    siy = 0.0
    for i, v in enumerate(x, start=1):
        sy = f32(sy + v)
        siy = f32(siy + f32(float(i) * v))
    fn = float(n)
    st = f32(f32(f32(dt * fn) * float(n + 1)) / 2.0)
    stt = f32(f32(f32(f32(f32(dt * dt) * fn) * float(n + 1)) * float(2 * n + 1)) / 6.0)
    sty = f32(dt * siy)
    d = f32(f32(fn * stt) - f32(st * st))
    a = f32(f32(f32(sy * stt) - f32(st * sty)) / d)
    b = f32(f32(f32(fn * sty) - f32(st * sy)) / d)
    step = f32(b * dt)
    return [f32(f32(v - f32(step * float(i))) - a) for i, v in enumerate(x, start=1)]


CASES = [(5, 0.001), (12, 0.37), (100, 1.0e-4)]

if __name__ == '__main__':
    with open('stats_detrend.txt', 'w') as f:
        for n, dt in CASES:
            dt = f32(dt)
            x = [f32(math.sin(0.7 * i) + 0.05 * i) for i in range(1, n + 1)]
            for i, (v, r) in enumerate(zip(x, detrend(x, dt)), start=1):
                f.write('%d %08x %d %08x %08x\n' % (n, bits(dt), i, bits(v), bits(r)))
