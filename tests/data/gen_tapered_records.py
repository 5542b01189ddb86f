#!/usr/bin/env python3
"""Reference tapered records of spectrum's tapered-record files, bit for bit.

A data file of two channels of 16-bit counts, RECORDS records of N points
(gain codes 0 and 1), prepared as the record pass does with mean removal and
no filter, then tapered with the Hanning window and 50% overlap. Everything
is computed in numpy float32, each operation in the order the passes write
it:

  volts       x = count * (0.0048828125 / 2 / ... / 2)   (one halving per gain step)
  mean        Ave = S1 / N, S1 the pairwise sum of x (pairs, then pairs of pairs)
  removal     x = x - Ave
  window      w(i) = (1 - cos((2pi * t) / R)) / 2,  t = i - 1, R = N - 1,
              pi = float(asin(1)) * 2, the cosine taken in double of the
              float argument and rounded to float;
              WNORM = sqrt(1 / (sum / N)), sum = sum + w * w from i = 1 on
  record      w(i) * x(i) * WNORM
  segment     the second half of one record followed by the first half of the
              next, each value times w(i) times WNORM

The tapered file of a channel holds record 1, segment (1, 2), record 2, ...,
record n, and last the closing segment (n, 1): record n's second half and
record 1's first half.

Output lines:
  points N / records n / gains g1 g2
  count c r v(1) ... v(N)       the data file's counts of channel c, record r
  tapered c j h(1) ... h(N)     tapered record j of channel c, floats as 8
                                hex digits of their bits
"""
import math

import numpy as np

N = 32
RECORDS = 5
GAINS = (0, 1)

f32 = np.float32


def counts(c, r):
    """Counts of channel c (1, 2), record r (1 ...): a sine on an offset that
    changes from record to record, so that every record and half differs."""
    i = np.arange(N)
    wave = 1200.0 * np.sin(0.37 * i + 1.3 * r + c) + 150.0 * r + 40.0 * c
    return (np.round(wave) + (7 * i + 3 * r + c) % 11 - 5).astype(np.int16)


def volts_per_count(gain):
    factor = f32(0.0048828125)
    for _ in range(gain):
        factor = f32(factor / f32(2.0))
    return factor


def pairwise_sum(x):
    """The sum of 2^k float32 values: adjacent pairs, then pairs of pairs."""
    while len(x) > 1:
        x = (x[0::2] + x[1::2]).astype(f32)
    return x[0]


def prepared(c, r):
    x = counts(c, r).astype(f32) * volts_per_count(GAINS[c - 1])
    ave = f32(pairwise_sum(x) / f32(N))
    return (x - ave).astype(f32)


def hanning():
    pi = f32(f32(math.asin(1.0)) * f32(2.0))
    two_pi = f32(f32(2.0) * pi)
    r = f32(N - 1)
    w = np.empty(N, dtype=f32)
    total = f32(0.0)
    for i in range(1, N + 1):
        arg = f32(f32(two_pi * f32(i - 1)) / r)
        w[i - 1] = f32(f32(f32(1.0) - f32(math.cos(float(arg)))) / f32(2.0))
        total = f32(total + f32(w[i - 1] * w[i - 1]))
    wnorm = f32(math.sqrt(float(f32(f32(1.0) / f32(total / f32(N))))))
    return w, wnorm


def tapered_file(c, w, wnorm):
    half = N // 2
    x = [prepared(c, r) for r in range(1, RECORDS + 1)]
    out = []
    for k in range(RECORDS):
        out.append((w * x[k] * wnorm).astype(f32))
        after = x[k + 1] if k + 1 < RECORDS else x[0]  # the closing segment (n, 1)
        segment = np.concatenate((x[k][half:], after[:half]))
        out.append((segment * w * wnorm).astype(f32))
    return out


def hex_bits(values):
    return ' '.join('%08x' % v for v in values.astype(f32).view(np.uint32))


if __name__ == '__main__':
    w, wnorm = hanning()
    with open('tapered_records.txt', 'w') as f:
        f.write('points %d\nrecords %d\ngains %d %d\n' % (N, RECORDS, GAINS[0], GAINS[1]))
        for c in (1, 2):
            for r in range(1, RECORDS + 1):
                f.write('count %d %d %s\n' % (c, r, ' '.join(str(v) for v in counts(c, r))))
        for c in (1, 2):
            for j, rec in enumerate(tapered_file(c, w, wnorm), start=1):
                f.write('tapered %d %d %s\n' % (c, j, hex_bits(rec)))
