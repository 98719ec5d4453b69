#!/usr/bin/env python3
"""Writes the tray icons hook_on.ico (130) and hook_off.ico (131) beside this script.

Both are 32 x 32 pixels with the 16-colour palette of Windows: a firefly with its glowing lamp
on a dark blue tile. The off icon is the same picture in shades of grey. The outputs are
committed; run this script again after changing the picture:

    python3 resources/make_icons.py
"""

import math
import pathlib
import struct

SIZE = 32

# The 16-colour palette of Windows, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_GREY, LIGHT_GREY, WHITE = 0, 8, 7, 15

# Each part of the picture has its colour in the on icon and its grey in the off icon.
PARTS = {
    "edge": (BLACK, BLACK),
    "tile": (4, DARK_GREY),          # dark blue
    "glow": (10, LIGHT_GREY),        # light green halo around the lamp
    "lamp": (11, WHITE),             # yellow
    "core": (WHITE, WHITE),
    "body": (BLACK, BLACK),
    "head": (9, BLACK),              # red
    "wing": (6, LIGHT_GREY),         # teal
}


def inside_tile(x, y):
    """The tile is a square with rounded corners of radius 5, covering the whole icon."""
    r = 5.0
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_ellipse(x, y, cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u = dx * c + dy * s
    v = -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def part_at(x, y):
    """The part of the picture at pixel (x, y), y counted from the top; None is transparent."""
    if not inside_tile(x, y):
        return None
    if not inside_tile(x - 1, y) or not inside_tile(x + 1, y) or \
            not inside_tile(x, y - 1) or not inside_tile(x, y + 1):
        return "edge"
    lamp_x, lamp_y = 19.0, 20.0
    d = math.hypot(x - lamp_x, y - lamp_y)
    if d <= 2.5:
        return "core"
    if d <= 6.5:
        return "lamp"
    # The body runs from the lamp up to the head at the upper left.
    if inside_ellipse(x, y, 8.5, 8.5, 2.8, 2.8):
        return "head"
    if inside_ellipse(x, y, 13.0, 13.0, 6.5, 3.0, math.pi / 4):
        return "body"
    if inside_ellipse(x, y, 11.0, 17.0, 5.0, 2.2, math.pi / 2.6) or \
            inside_ellipse(x, y, 17.0, 11.0, 5.0, 2.2, math.pi / 7.5):
        return "wing"
    if d <= 9.5:
        return "glow"
    return "tile"


def icon_file(colour_of_part):
    """An .ico file with one 32 x 32, 4-bit image: header, directory entry, bitmap, mask."""
    rows_bottom_up = range(SIZE - 1, -1, -1)
    pixels = bytearray()
    mask = bytearray()
    for y in rows_bottom_up:
        nibbles = []
        mask_bits = 0
        for x in range(SIZE):
            part = part_at(x, y)
            if part is None:
                nibbles.append(0)
                mask_bits |= 1 << (SIZE - 1 - x)
            else:
                nibbles.append(colour_of_part(part))
        for i in range(0, SIZE, 2):
            pixels.append((nibbles[i] << 4) | nibbles[i + 1])
        mask += struct.pack(">I", mask_bits)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                       len(pixels) + len(mask), 0, 0, 16, 0)
    image = info + palette + bytes(pixels) + bytes(mask)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


def main():
    here = pathlib.Path(__file__).resolve().parent
    (here / "hook_on.ico").write_bytes(icon_file(lambda part: PARTS[part][0]))
    (here / "hook_off.ico").write_bytes(icon_file(lambda part: PARTS[part][1]))


if __name__ == "__main__":
    main()
