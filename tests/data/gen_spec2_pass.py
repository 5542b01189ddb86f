#!/usr/bin/env python3
"""Reference results of the two-channel transform pass, bit for bit.

Every float operation is emulated: each +, -, *, / of two float values is
done in double and rounded to float (exact for these operations), and each
sine, cosine, square root, two-argument arctangent is taken in double of the
float arguments and rounded to float. The order of evaluation is the one the
pass is defined with: the radix-2 transform with bit reversal and per-group
twiddles, the record sums, the scaling, magnitude and phase, coherence, the
three random errors and the phase adjustment with its straight-line fit.

Input: R records of N values per channel. Channel 1 is a sum of sines with
noise; channel 2 is channel 1 delayed by D samples plus noise of its own,
taken as differences of successive noise values so that it grows with
frequency: the coherence falls at the upper bins and the phase adjustment
stops there (at bin 23).

Output lines: name hex hex ...   (floats as 8 hex digits of their bits)
  dt, in1, in2                         the inputs (records one after another)
  <T>.s3 <T>.s4 <T>.s5 <T>.w1 <T>.w2   arrays 3, 4, 5, 1, 2 after the pass
  <T>.means                            the two mean sums after the pass
  <T>.rxy                              Rxy(0) of the cross types
with T = A, P, C (cross without coherence) and K (cross with coherence).
Only the elements the pass defines are listed: A, P: s3, s4 (1 ... half);
C: s3 (1 ... half), s4 (1 ... N); K: also s5 (1 ... half), w1 (1 ... N) and
w2 (1 ... half).
"""
import math
import struct

N = 64
M = 6
R = 4
NDATA = 4          # data record count, used by the random errors
D = 2              # delay of channel 2 in samples
NOISE2 = 1.0       # weight of channel 2's own noise
NSD = 3


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return '%08x' % struct.unpack('<I', struct.pack('<f', x))[0]


def fsqrt(x):
    return f32(math.sqrt(x))


PI = f32(f32(math.asin(1.0)) * 2.0)
TWO_PI = f32(PI * 2.0)
DT = f32(1000.0 / 1000000.0)


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) % 2147483648
        yield ((state >> 8) % 65536 - 32768) / 32768.0   # exact in float


def inputs():
    noise1, noise2 = lcg(7), lcg(99)
    x1, x2 = [], []
    for r in range(R):
        a = []
        for n in range(N):
            s = f32(math.sin(2.0 * math.pi * (3 + r) * n / N))
            s = f32(s + f32(0.5 * f32(math.cos(2.0 * math.pi * 11 * n / N + r))))
            a.append(f32(s + f32(0.5 * next(noise1))))
        w = [next(noise2) for n in range(N)]
        b = []
        for n in range(N):
            hp = f32(w[n] - w[n - 1])
            b.append(f32(a[(n - D) % N] + f32(NOISE2 * hp)))
        x1.extend(a)
        x2.extend(b)
    return x1, x2


def fft(xr, xi, m):
    n = 1 << m
    j = 0
    for i in range(1, n):
        k = n
        while True:
            k //= 2
            if j + k <= n - 1:
                break
        j = j % k + k
        if j > i:
            xr[i], xr[j] = xr[j], xr[i]
            xi[i], xi[j] = xi[j], xi[i]
    l = 1
    while l < n:
        le = 2 * l
        for g in range(1, l + 1):
            angle = f32(f32(float(1 - g) * PI) / float(l))
            wr, wi = f32(math.cos(angle)), f32(math.sin(angle))
            i = g - 1
            while i < n:
                jj = i + l
                tr = f32(f32(wr * xr[jj]) - f32(wi * xi[jj]))
                ti = f32(f32(wr * xi[jj]) + f32(wi * xr[jj]))
                xr[jj] = f32(xr[i] - tr)
                xi[jj] = f32(xi[i] - ti)
                xr[i] = f32(xr[i] + tr)
                xi[i] = f32(xi[i] + ti)
                i += le
        l = le


def psum(a):
    """Pairwise sum: the balanced tree over a power-of-two count."""
    a = list(a)
    while len(a) > 1:
        assert len(a) % 2 == 0
        a = [f32(a[2 * i] + a[2 * i + 1]) for i in range(len(a) // 2)]
    return a[0] if a else 0.0


def linfit(x, y):
    sx = sxx = sy = sxy = 0.0
    for xi, yi in zip(x, y):
        sx = f32(sx + xi)
        sxx = f32(sxx + f32(xi * xi))
        sy = f32(sy + yi)
        sxy = f32(sxy + f32(xi * yi))
    n = float(len(x))
    d = f32(f32(n * sxx) - f32(sx * sx))
    a = f32(f32(f32(sxx * sy) - f32(sx * sxy)) / d)
    b = f32(f32(f32(n * sxy) - f32(sx * sy)) / d)
    return a, b


def adjust(p, e, half, df):
    """p, e: lists indexed by bin number (element 0 unused)."""
    w = 2 * NSD + 1
    if half < w + 1:
        return
    freq = [f32(float(i) * df) for i in range(1, w + 1)]
    phw = [p[i] for i in range(1, w + 1)]
    s = 0.0
    for j in range(NSD + 1, min(w + NSD, half) + 1):
        s = f32(s + e[j])
    for k in range(w + 1, half + 1):
        if k + NSD <= half:
            s = f32(f32(s + e[k + NSD]) - e[k - NSD - 1])
        else:
            s = f32(s - e[k - NSD - 1])
        count = min(k + NSD, half) - (k - NSD) + 1
        if f32(s / float(count)) > 70.0:
            break
        a, b = linfit(freq, phw)
        pred = f32(f32(f32(float(k) * b) * df) + a)
        while p[k] < f32(pred - PI):
            p[k] = f32(p[k] + TWO_PI)
        while p[k] > f32(pred + PI):
            p[k] = f32(p[k] - TWO_PI)
        freq = [f32(float(k + i - w) * df) for i in range(1, w + 1)]
        phw = [p[k + i - w] for i in range(1, w + 1)]


def run(kind, x1, x2):
    half = N // 2
    coh = kind == 'K'
    typ = 'C' if kind in 'CK' else kind
    s3, s4, s5 = [0.0] * N, [0.0] * N, [0.0] * N
    m1 = m2 = 0.0
    xr = xi = None
    for r in range(R):
        xr = x1[r * N:(r + 1) * N]
        xi = x2[r * N:(r + 1) * N]
        fft(xr, xi, M)
        m1 = f32(m1 + xr[0])
        m2 = f32(m2 + xi[0])
        for k in range(1, half + 1):
            ar = f32(xr[k] + xr[N - k])
            ai = f32(xi[k] - xi[N - k])
            br = f32(xi[N - k] + xi[k])
            bi = f32(xr[N - k] - xr[k])
            if typ == 'P':
                v3 = f32(f32(ar * ar) + f32(ai * ai))
                v4 = f32(f32(br * br) + f32(bi * bi))
            elif typ == 'C':
                v3 = f32(f32(ar * br) + f32(ai * bi))
                v4 = f32(f32(ai * br) - f32(ar * bi))
                if coh:
                    s5[k - 1] = f32(s5[k - 1] + f32(f32(ar * ar) + f32(ai * ai)))
                    s5[half + k - 1] = f32(s5[half + k - 1] + f32(f32(br * br) + f32(bi * bi)))
            else:
                v3 = fsqrt(f32(f32(ar * ar) + f32(ai * ai)))
                v4 = fsqrt(f32(f32(br * br) + f32(bi * bi)))
            s3[k - 1] = f32(s3[k - 1] + v3)
            s4[k - 1] = f32(s4[k - 1] + v4)
    t = f32(float(N * R))
    m1 = f32(m1 / t)
    m2 = f32(m2 / t)
    df = f32(1.0 / f32(float(N) * DT))
    if typ == 'A':
        c = f32(DT / f32(float(R) * 2.0))
        m1 = f32(f32(f32(m1 * t) * c) * 2.0)
        m2 = f32(f32(f32(m2 * t) * c) * 2.0)
    else:
        c = f32(DT / f32(t * 2.0))
    for k in range(N):
        s3[k] = f32(c * s3[k])
        s4[k] = f32(c * s4[k])
        if coh:
            s5[k] = f32(c * s5[k])
    out = {'means': [m1, m2]}
    if typ != 'C':
        out['s3'] = s3[:half]
        out['s4'] = s4[:half]
        return out
    rxy = f32(psum(s3[:half]) * df)
    w1, w2 = [0.0] * N, [0.0] * N
    rn = fsqrt(float(NDATA))
    r2n = fsqrt(float(2 * NDATA))
    for k in range(half):
        g = fsqrt(f32(f32(s3[k] * s3[k]) + f32(s4[k] * s4[k])))
        th = f32(math.atan2(s4[k], s3[k]))
        s3[k] = g
        s4[k] = th
        s4[half + k] = th
        if not coh:
            continue
        g2 = f32(f32(s3[k] * s3[k]) / f32(s5[half + k] * s5[k]))
        s5[k] = g2
        rest = max(f32(1.0 - g2), 0.0)
        gg = fsqrt(g2)
        w1[k] = f32(1.0 / f32(gg * rn))
        w1[half + k] = f32(f32(f32(fsqrt(rest) / f32(gg * r2n)) * 360.0) / TWO_PI)
        w2[k] = f32(f32(fsqrt(2.0) * rest) / f32(gg * rn))
    if coh:
        p = [0.0] + s4[half:]
        e = [0.0] + w1[half:]
        adjust(p, e, half, df)
        s4[half:] = p[1:]
    out['rxy'] = [rxy]
    out['s3'] = s3[:half]
    out['s4'] = s4
    if coh:
        out['s5'] = s5[:half]
        out['w1'] = w1
        out['w2'] = w2[:half]
    return out


if __name__ == '__main__':
    x1, x2 = inputs()
    with open('spec2_pass.txt', 'w') as f:
        f.write('dt %s\n' % bits(DT))
        f.write('in1 %s\n' % ' '.join(bits(v) for v in x1))
        f.write('in2 %s\n' % ' '.join(bits(v) for v in x2))
        for kind in 'APCK':
            res = run(kind, x1, x2)
            for name in ('s3', 's4', 's5', 'w1', 'w2', 'means', 'rxy'):
                if name in res:
                    f.write('%s.%s %s\n' % (kind, name, ' '.join(bits(v) for v in res[name])))
