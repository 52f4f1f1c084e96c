#!/usr/bin/env python3
"""Writes test.ico for the resource tests: three images whose pixels the tests recompute.

  16x16, 24 bits: opaque red, the left half masked out by the AND mask
  32x32, 32 bits: red = 8x, green = 8y, blue = 0x80; alpha 255 left of x = 16, 128 right of it
  48x48, 32 bits: opaque green
"""
import struct


def dib(size, bits, pixel, masked):
    stride = (size * bits + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    xor, mask = bytearray(), bytearray()
    for y in reversed(range(size)):  # bottom-up
        row = bytearray()
        for x in range(size):
            r, g, b, a = pixel(x, y)
            row += bytes((b, g, r, a)) if bits == 32 else bytes((b, g, r))
        xor += row + bytes(stride - len(row))
        bits_row = bytearray(mask_stride)
        for x in range(size):
            if masked(x, y):
                bits_row[x // 8] |= 0x80 >> (x % 8)
        mask += bits_row
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    return header + xor + mask


images = [
    (16, 24, dib(16, 24, lambda x, y: (255, 0, 0, 0), lambda x, y: x < 8)),
    (32, 32, dib(32, 32, lambda x, y: (8 * x, 8 * y, 0x80, 255 if x < 16 else 128),
                 lambda x, y: False)),
    (48, 32, dib(48, 32, lambda x, y: (0, 255, 0, 255), lambda x, y: False)),
]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, bits, data in images:
    out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, bits, len(data), offset)
    offset += len(data)
for _, _, data in images:
    out += data
with open(__file__.rsplit('/', 1)[0] + '/test.ico', 'wb') as f:
    f.write(out)
