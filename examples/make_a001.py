#!/usr/bin/env python3
"""Writes A001.DAT: one channel of 16-bit counts, 8 records of 1024 points,
sampled every 1000 microseconds: a 1000-count sine at 62.5 Hz (bin 64) plus a
300-count sine at 125 Hz (bin 128) and a small offset of 40 counts."""
import math
import struct

NPTS, NUMREC, MICROS = 1024, 8, 1000
with open("A001.DAT", "wb") as f:
    f.write(struct.pack("<hihi", 1, 2 * NPTS, NUMREC, MICROS))
    f.write(struct.pack("<8h", *([0] * 8)))
    for r in range(NUMREC):
        for i in range(NPTS):
            n = r * NPTS + i
            v = 40 + 1000 * math.sin(2 * math.pi * 64 * n / NPTS) + 300 * math.sin(2 * math.pi * 128 * n / NPTS)
            f.write(struct.pack("<h", int(round(v))))
