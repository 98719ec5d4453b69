#!/usr/bin/env python3
"""Writes the tray icons hook_on.ico (130) and hook_off.ico (131) beside this script.

Both show a firefly with its glowing lamp on a dark blue tile; the off icon is the same picture
in shades of grey. Each file holds the picture at 16, 20, 24, 32 and 48 pixels in 32-bit colour
with alpha, for the sizes the notification area and the about box ask for at 100 % to 150 %
scaling and beyond, and at 32 x 32 in the 16-colour palette of Windows for old shells. All
images are drawn from the one picture below, laid out on a 32 x 32 grid. The outputs are
committed; run this script again after changing the picture:

    python3 resources/make_icons.py
"""

import math
import pathlib
import struct

GRID = 32  # the picture's own grid; the 16-colour image draws it pixel for pixel
TRUE_COLOUR_SIZES = (16, 20, 24, 32, 48)
SUBSAMPLES = 8  # per pixel and axis, for the edges of the true-colour images

# The 16-colour palette of Windows, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_GREY, LIGHT_GREY, WHITE = 0, 8, 7, 15

# Each part of the picture has its colour in the on icon and its grey in the off icon, as
# indices into the palette; the true-colour images use the same colours.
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


def inside_tile(x, y, grow):
    """The tile is a square with rounded corners of radius 5 between the grid's first and last
    pixel centres, grown by `grow` on every side (half a pixel covers the pixels whole)."""
    r = 5.0 + grow
    low, high = r - grow, GRID - 1 - r + grow
    cx = min(max(x, low), high)
    cy = min(max(y, low), high)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_ellipse(x, y, cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u = dx * c + dy * s
    v = -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def part_at(x, y, grow=0.0, edge=1.0):
    """The part of the picture at grid point (x, y), y counted from the top; None is
    transparent. The edge is the band of the tile within `edge` grid units of its outline."""
    if not inside_tile(x, y, grow):
        return None
    if not inside_tile(x - edge, y, grow) or not inside_tile(x + edge, y, grow) or \
            not inside_tile(x, y - edge, grow) or not inside_tile(x, y + edge, grow):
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


def and_mask(transparent, size):
    """The 1-bit mask, bottom-up, each row padded to 32 bits: 1 where the image is transparent."""
    row_bytes = (size + 31) // 32 * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(size):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return bytes(mask)


def bitmap_header(size, bits, image_bytes, colours):
    # Icon bitmaps are twice as high as they are wide: the colour image and then the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, image_bytes, 0, 0,
                       colours, 0)


def palette_image(colour_of_part):
    """The 32 x 32, 4-bit image: each pixel the part at its centre."""
    pixels = bytearray()
    for y in range(GRID - 1, -1, -1):
        nibbles = [0 if part_at(x, y) is None else colour_of_part(part_at(x, y))
                   for x in range(GRID)]
        for i in range(0, GRID, 2):
            pixels.append((nibbles[i] << 4) | nibbles[i + 1])
    mask = and_mask(lambda x, y: part_at(x, y) is None, GRID)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return GRID, 16, 4, bitmap_header(GRID, 4, len(pixels) + len(mask), 16) + palette + \
        bytes(pixels) + mask


def true_colour_image(colour_of_part, size):
    """A size x size image in 32-bit colour: each pixel the mean of its subsamples' colours, its
    alpha the share of them that lie on the tile."""
    scale = GRID / size
    # Thin details stay at least one pixel wide at the small sizes.
    edge = max(1.0, scale)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            red = green = blue = covered = 0
            for j in range(SUBSAMPLES):
                gy = (y + (j + 0.5) / SUBSAMPLES) * scale - 0.5
                for i in range(SUBSAMPLES):
                    gx = (x + (i + 0.5) / SUBSAMPLES) * scale - 0.5
                    part = part_at(gx, gy, grow=0.5, edge=edge)
                    if part is None:
                        continue
                    r, g, b = PALETTE[colour_of_part(part)]
                    red, green, blue, covered = red + r, green + g, blue + b, covered + 1
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(red / covered), round(green / covered),
                            round(blue / covered), round(255 * covered / SUBSAMPLES ** 2)))
        rows.append(row)
    pixels = b"".join(struct.pack("<BBBB", b, g, r, a)
                      for row in reversed(rows) for r, g, b, a in row)
    mask = and_mask(lambda x, y: rows[y][x][3] == 0, size)
    return size, 0, 32, bitmap_header(size, 32, len(pixels) + len(mask), 0) + pixels + mask


def icon_file(colour_of_part):
    """An .ico file: header, one directory entry per image, the images. The 16-colour image comes
    first, as it was the file's only one."""
    images = [palette_image(colour_of_part)] + \
        [true_colour_image(colour_of_part, size) for size in TRUE_COLOUR_SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, colours, bits, data in images:
        entries += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, _, _, data in images)


def main():
    here = pathlib.Path(__file__).resolve().parent
    (here / "hook_on.ico").write_bytes(icon_file(lambda part: PARTS[part][0]))
    (here / "hook_off.ico").write_bytes(icon_file(lambda part: PARTS[part][1]))


if __name__ == "__main__":
    main()
