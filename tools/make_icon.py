#!/usr/bin/env python3
"""Draws the program's main icon: a window with a magnifying glass over it.

Writes a 32x32, 32 bits-per-pixel .ico (a BITMAPINFOHEADER DIB with straight alpha and an AND
mask) and optionally a magnified PNG preview. Run once; the .ico is committed.

    tools/make_icon.py app/resources/mainicon.ico [--preview preview.png]
"""
import math
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4  # per axis, for anti-aliased edges


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out ** 2


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, half_width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2
    return inside


# Shapes in painting order: (test, (r, g, b), opacity).
SHAPES = [
    (rounded_rect(1.5, 3.5, 27.5, 27.5, 2.5), (0x4A, 0x5A, 0x70), 1.0),   # window frame
    (rounded_rect(2.5, 4.5, 26.5, 10.0, 1.5), (0x2F, 0x6F, 0xD0), 1.0),   # title bar
    (rounded_rect(2.5, 10.0, 26.5, 26.5, 1.5), (0xFA, 0xFB, 0xFD), 1.0),  # client area
    (rounded_rect(21.5, 6.0, 25.0, 9.0, 0.8), (0xE0, 0x4A, 0x3C), 1.0),   # close box
    (rounded_rect(5.0, 13.0, 14.0, 15.0, 0.8), (0xB8, 0xC4, 0xD4), 1.0),  # a control
    (rounded_rect(5.0, 17.5, 11.0, 19.5, 0.8), (0xB8, 0xC4, 0xD4), 1.0),  # another
    (disc(19.0, 19.0, 6.6), (0xBF, 0xE0, 0xFF), 0.55),                    # lens
    (ring(19.0, 19.0, 5.6, 7.8), (0x2B, 0x33, 0x40), 1.0),                # rim
    (segment(24.6, 24.6, 29.6, 29.6, 2.0), (0x2B, 0x33, 0x40), 1.0),      # handle
    (segment(16.0, 16.2, 17.6, 15.2, 0.7), (0xFF, 0xFF, 0xFF), 0.9),      # glint
]


def render():
    """Returns SIZE*SIZE (r, g, b, a) tuples, top row first, straight alpha."""
    pixels = []
    for py in range(SIZE):
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    r = g = b = a = 0.0
                    for test, (cr, cg, cb), opacity in SHAPES:
                        if test(x, y):
                            r = cr / 255 * opacity + r * (1 - opacity)
                            g = cg / 255 * opacity + g * (1 - opacity)
                            b = cb / 255 * opacity + b * (1 - opacity)
                            a = opacity + a * (1 - opacity)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a <= 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append(tuple(round(min(1.0, c / n / a) * 255) for c in acc[:3]) +
                              (round(a * 255),))
    return pixels


def ico(pixels):
    xor = bytearray()
    for row in reversed(range(SIZE)):  # DIB rows run bottom-up
        for r, g, b, a in pixels[row * SIZE:(row + 1) * SIZE]:
            xor += bytes((b, g, r, a))
    mask_stride = ((SIZE + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(range(SIZE)):
        bits = bytearray(mask_stride)
        for x in range(SIZE):
            if pixels[row * SIZE + x][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def png(pixels, scale):
    w = h = SIZE * scale
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            r, g, b, a = pixels[(y // scale) * SIZE + x // scale]
            # Shown over a light checkerboard so that transparency is visible.
            bg = 0xFF if ((x // 8 + y // 8) % 2) else 0xDD
            raw += bytes(round((c * a + bg * (255 - a)) / 255) for c in (r, g, b))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != '--preview'):
        sys.exit(__doc__)
    pixels = render()
    with open(argv[1], 'wb') as f:
        f.write(ico(pixels))
    if len(argv) == 4:
        with open(argv[3], 'wb') as f:
            f.write(png(pixels, 8))


if __name__ == '__main__':
    main(sys.argv)
