#!/usr/bin/env python3
"""Draws the add-in's toolbar bitmaps and writes them as BMP files beside this script.

    items16.bmp  64 x 16  item images 0..3 at 16 x 16 (resource 208)
    items24.bmp  96 x 24  item images 0..3 at 24 x 24 (resource 205)
    group16.bmp  16 x 16  the command group's icon     (resource 204)
    group24.bmp  24 x 24  the command group's icon     (resource 202)

Item images: 0 Export (yellow folder, green arrow up and to the right), 1 Help (white
page with a yellow question mark), 2 unused (plain background), 3 About (yellow speech
bubble holding a question mark). The group's icon is the Export image.

Output: uncompressed 24-bit bottom-up BMP, no colour table, 11811 pixels per metre,
light grey (192, 192, 192) wherever nothing is drawn. Pure standard library; the files
are committed, so the build never runs this script. Re-run it after changing a drawing.
"""
import os
import struct
import sys

BACKGROUND = (192, 192, 192)

FOLDER_BACK = (232, 176, 24)
FOLDER_FRONT = (255, 220, 72)
FOLDER_LINE = (128, 88, 0)
ARROW_FILL = (24, 176, 24)
ARROW_LINE = (0, 96, 0)
PAGE_FILL = (255, 255, 255)
PAGE_LINE = (72, 72, 72)
QUESTION_YELLOW = (255, 204, 0)
QUESTION_EDGE = (160, 112, 0)
BUBBLE_FILL = (255, 224, 64)
BUBBLE_LINE = (128, 88, 0)
QUESTION_DARK = (0, 0, 144)

# Question-mark glyphs per image size, '#' = stroke.
QUESTION_GLYPHS = {
    16: [
        ".###.",
        "##.##",
        "...##",
        "..##.",
        "..#..",
        ".....",
        "..#..",
    ],
    24: [
        ".####.",
        "##..##",
        "##..##",
        "....##",
        "...##.",
        "..##..",
        "..##..",
        "......",
        "..##..",
        "..##..",
    ],
}


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[BACKGROUND] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def paint_mask(self, mask, fill, line):
        """Paints a shape: mask pixels touching the outside (4-neighbours) in the line
        colour, the others in the fill colour."""
        for (x, y) in mask:
            edge = any((x + dx, y + dy) not in mask
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            self.set(x, y, line if edge else fill)

    def blit(self, other, ox, oy):
        for y in range(other.height):
            for x in range(other.width):
                self.set(ox + x, oy + y, other.pixels[y][x])


def inside_polygon(px, py, points):
    inside = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            if px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
    return inside


def polygon_mask(size, points, scale):
    """Pixels whose centres lie inside the polygon; points are in 16-unit space."""
    pts = [(x * scale, y * scale) for x, y in points]
    return {(x, y) for y in range(size) for x in range(size)
            if inside_polygon(x + 0.5, y + 0.5, pts)}


def ellipse_mask(size, cx, cy, rx, ry, scale):
    cx, cy, rx, ry = cx * scale, cy * scale, rx * scale, ry * scale
    return {(x, y) for y in range(size) for x in range(size)
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0}


def glyph_mask(size, ox, oy):
    rows = QUESTION_GLYPHS[size]
    return {(ox + x, oy + y) for y, row in enumerate(rows)
            for x, ch in enumerate(row) if ch == '#'}


def centre_glyph(size, cx, cy):
    rows = QUESTION_GLYPHS[size]
    return glyph_mask(size, int(round(cx - len(rows[0]) / 2)), int(round(cy - len(rows) / 2)))


def draw_export(size):
    c = Canvas(size, size)
    s = size / 16.0
    # Back of the folder with its tab, then the open front flap.
    back = polygon_mask(size, [(0.5, 3.5), (6, 3.5), (7, 5), (12.5, 5), (12.5, 15),
                               (0.5, 15)], s)
    c.paint_mask(back, FOLDER_BACK, FOLDER_LINE)
    front = polygon_mask(size, [(0.5, 15), (2.5, 8), (15, 8), (12.5, 15)], s)
    c.paint_mask(front, FOLDER_FRONT, FOLDER_LINE)
    # Arrow leaving the folder towards the upper right corner: shaft plus head.
    shaft = polygon_mask(size, [(3.3, 10.7), (10.5, 3.5), (12.5, 5.5), (5.3, 12.7)], s)
    head = polygon_mask(size, [(7.0, 0.5), (15.5, 0.5), (15.5, 9.0)], s)
    arrow = shaft | head
    c.paint_mask(arrow, ARROW_FILL, ARROW_LINE)
    return c


def draw_help(size):
    c = Canvas(size, size)
    s = size / 16.0
    page = polygon_mask(size, [(2, 0.5), (10, 0.5), (14, 4.5), (14, 15.5), (2, 15.5)], s)
    c.paint_mask(page, PAGE_FILL, PAGE_LINE)
    # The turned-down corner.
    ear = polygon_mask(size, [(9.5, 0.5), (9.5, 5), (14, 5)], s)
    c.paint_mask(ear, (224, 224, 224), PAGE_LINE)
    mark = centre_glyph(size, 8 * s, 9.2 * s)
    halo = {(x + dx, y + dy) for (x, y) in mark for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    for (x, y) in halo - mark:
        if (x, y) in page:
            c.set(x, y, QUESTION_EDGE)
    for (x, y) in mark:
        c.set(x, y, QUESTION_YELLOW)
    return c


def draw_unused(size):
    return Canvas(size, size)


def draw_about(size):
    c = Canvas(size, size)
    s = size / 16.0
    bubble = ellipse_mask(size, 8.5, 6.8, 7.3, 6.0, s)
    tail = polygon_mask(size, [(3.0, 9.5), (1.0, 15.5), (8.5, 11.5)], s)
    c.paint_mask(bubble | tail, BUBBLE_FILL, BUBBLE_LINE)
    for (x, y) in centre_glyph(size, 8.5 * s, 6.8 * s):
        c.set(x, y, QUESTION_DARK)
    return c


def item_strip(size):
    strip = Canvas(4 * size, size)
    for i, draw in enumerate((draw_export, draw_help, draw_unused, draw_about)):
        strip.blit(draw(size), i * size, 0)
    return strip


def bmp_bytes(canvas):
    row_size = (canvas.width * 3 + 3) & ~3
    image_size = row_size * canvas.height
    offset = 14 + 40
    data = bytearray()
    data += struct.pack('<2sIHHI', b'BM', offset + image_size, 0, 0, offset)
    data += struct.pack('<IiiHHIIiiII', 40, canvas.width, canvas.height, 1, 24, 0,
                        image_size, 11811, 11811, 0, 0)
    for y in range(canvas.height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for (r, g, b) in canvas.pixels[y]:
            row += bytes((b, g, r))
        row += b'\0' * (row_size - len(row))
        data += row
    return bytes(data)


def main(out_dir):
    files = {
        'items16.bmp': item_strip(16),
        'items24.bmp': item_strip(24),
        'group16.bmp': draw_export(16),
        'group24.bmp': draw_export(24),
    }
    for name, canvas in files.items():
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(bmp_bytes(canvas))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
