#!/usr/bin/env python3
"""Reference segments and filter output of the continuous mode, from scipy.signal.

Run with /usr/bin/python3 in tests/data (needs numpy and scipy); writes
continuous_segments.txt, lines tagged by their first word:

  segments N L PCT TAIL COUNT START...
      the segment starts scipy cuts from N samples for nperseg = L and
      noverlap = floor(L * PCT / 100): spectrogram (no padding) for TAIL
      drop, stft with boundary=None, padded=True for TAIL pad. A segment's
      start is its centre time (fs = 1) less L / 2.
  section A B C
      one section of a 4th-order Butterworth low-pass (butter(4, 0.1, 'sos')),
      as float32 bits: numerator A [1, 2, 1], denominator [1, B, C]
  input N BITS...
      float32 bits of x(n) = sin(0.05 n) + 0.5 sin(1.3 n) + (1 from n = 50 on)
  output N VALUE...
      sosfilt of the float32 sections (in float64) over the input, from rest
"""
import struct

import numpy as np
import scipy.signal as ss


def bits(v):
    return '%08x' % struct.unpack('<I', struct.pack('<f', float(v)))[0]


def starts(n, length, pct, tail):
    noverlap = length * pct // 100
    x = np.zeros(n)
    if tail == 'drop':
        _, t, _ = ss.spectrogram(x, fs=1.0, window='boxcar', nperseg=length, noverlap=noverlap, detrend=False,
                                 mode='complex')
    else:
        _, t, _ = ss.stft(x, fs=1.0, window='boxcar', nperseg=length, noverlap=noverlap, detrend=False,
                          boundary=None, padded=True)
    return [int(round(v - length / 2)) for v in t]


SEGMENT_CASES = [(n, length, pct, tail) for n, length in [(100, 16), (1000, 64), (2000, 1024)]
                 for pct in (0, 33, 50, 75, 95) for tail in ('drop', 'pad')]


def sections():
    sos = ss.butter(4, 0.1, output='sos')
    rows = []
    for b0, b1, b2, _, a1, a2 in sos:
        assert abs(b1 - 2 * b0) < 1e-12 * abs(b0) and abs(b2 - b0) < 1e-12 * abs(b0)
        rows.append((np.float32(b0), np.float32(a1), np.float32(a2)))
    return rows


if __name__ == '__main__':
    with open('continuous_segments.txt', 'w') as f:
        for n, length, pct, tail in SEGMENT_CASES:
            s = starts(n, length, pct, tail)
            f.write('segments %d %d %d %s %d %s\n' % (n, length, pct, tail, len(s), ' '.join(map(str, s))))
        rows = sections()
        for a, b, c in rows:
            f.write('section %s %s %s\n' % (bits(a), bits(b), bits(c)))
        k = np.arange(400)
        x = (np.sin(0.05 * k) + 0.5 * np.sin(1.3 * k) + (k >= 50)).astype(np.float32)
        sos = np.array([[float(a), 2.0 * float(a), float(a), 1.0, float(b), float(c)] for a, b, c in rows])
        y = ss.sosfilt(sos, x.astype(np.float64))
        f.write('input %d %s\n' % (len(x), ' '.join(bits(v) for v in x)))
        f.write('output %d %s\n' % (len(y), ' '.join('%.17g' % v for v in y)))
