#!/usr/bin/env python3
"""Prints what the specplot tests check in a picture, one fact per line.

SVG: the file must parse as XML ("xml ok"); then "size W H", one "text T" per
text element, and per plot element of gnuplot (its first group only, which
holds the drawn data) "plot ID moves=M polygons=P points=N": M counts the pen
moves of its paths (the key sample, then one per piece of a line), P the filled
pieces of a band (its key sample included), N the point marks.

PNG: the chunks are read and the image data inflated and unfiltered;
"size W H", "colours N" (distinct pixel values) and "ink F" (the share of
pixels that differ from the most common one).
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"


def svg_facts(path):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        print("xml error", e)
        return 1
    print("xml ok")
    print("size", root.get("width"), root.get("height"))
    for t in root.iter(SVG + "text"):
        print("text", "".join(t.itertext()).strip())
    seen = set()
    for g in root.iter(SVG + "g"):
        gid = g.get("id") or ""
        if not gid.startswith("gnuplot_plot_") or gid in seen:
            continue
        seen.add(gid)
        moves = sum(len(re.findall(r"M", p.get("d", ""))) for p in g.iter(SVG + "path"))
        polygons = sum(1 for _ in g.iter(SVG + "polygon"))
        points = sum(1 for _ in g.iter(SVG + "use"))
        print("plot", gid, "moves=%d" % moves, "polygons=%d" % polygons, "points=%d" % points)
    return 0


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_facts(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        print("png error: no PNG signature")
        return 1
    pos, idat, ihdr, palette = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    if depth != 8 or interlace != 0 or colour not in (0, 2, 3, 4, 6):
        print("png error: unsupported layout", ihdr)
        return 1
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    counts = {}
    for y in range(height):
        start = y * (stride + 1)
        ftype, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[ftype]) & 0xFF
        for x in range(0, stride, bpp):
            px = bytes(line[x:x + bpp])
            counts[px] = counts.get(px, 0) + 1
        prev = line
    print("size", width, height)
    print("colours", len(counts))
    print("ink %.4f" % (1.0 - max(counts.values()) / float(width * height)))
    return 0


def main():
    path = sys.argv[1]
    head = open(path, "rb").read(8)
    return png_facts(path) if head.startswith(b"\x89PNG") else svg_facts(path)


if __name__ == "__main__":
    sys.exit(main())
