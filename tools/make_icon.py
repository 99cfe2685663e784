#!/usr/bin/env python3
"""Draws the application icon, assets/icons/vantri_data_tool.png.

Three candlesticks (up, down, up) on a rounded dark-blue tile. The shapes are
few and thick so that the icon still reads at 16 x 16 pixels. Standard library
only: each pixel is the average of 4 x 4 samples, written as an RGBA PNG.

Usage: python3 tools/make_icon.py [output.png]
"""

import struct
import sys
import zlib
from pathlib import Path

SIZE = 256
SAMPLES = 4  # per axis, for anti-aliased edges

TILE_RADIUS = 52
TILE_TOP = (0x24, 0x4A, 0x78)
TILE_BOTTOM = (0x10, 0x22, 0x3C)
UP = (0x34, 0xD3, 0x99)
DOWN = (0xF2, 0x5F, 0x5C)

# (centre x, wick top, body top, body bottom, wick bottom, colour), in icon pixels.
CANDLES = [
    (66, 108, 132, 200, 222, UP),
    (128, 62, 86, 154, 182, DOWN),
    (190, 30, 52, 138, 168, UP),
]
BODY_HALF_WIDTH = 25
BODY_RADIUS = 7
WICK_HALF_WIDTH = 5


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def sample(x, y):
    """Colour and opacity (0 or 1) of the point (x, y)."""
    if not inside_rounded_rect(x, y, 0, 0, SIZE, SIZE, TILE_RADIUS):
        return (0, 0, 0), 0
    for centre, wick_top, body_top, body_bottom, wick_bottom, colour in CANDLES:
        if inside_rounded_rect(x, y, centre - BODY_HALF_WIDTH, body_top, centre + BODY_HALF_WIDTH, body_bottom,
                               BODY_RADIUS):
            return colour, 1
        if abs(x - centre) <= WICK_HALF_WIDTH and wick_top <= y <= wick_bottom:
            return colour, 1
    t = y / SIZE
    return tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM)), 1


def render():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type 0 for this row
        for px in range(SIZE):
            red = green = blue = alpha = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, opacity = sample(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if opacity:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        alpha += 1
            if alpha:
                row += bytes((round(red / alpha), round(green / alpha), round(blue / alpha),
                              round(255 * alpha / (SAMPLES * SAMPLES))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(pixels, 9)) +
            png_chunk(b"IEND", b""))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main():
    root = Path(__file__).resolve().parent.parent
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "assets" / "icons" / "vantri_data_tool.png"
    write_png(output, render())


if __name__ == "__main__":
    main()
