#!/usr/bin/env python3
"""Draws the component's two icons and writes them as 24-bit .ico files.

Run from this folder: python3 draw_icons.py  (writes manufacturer.ico and device.ico)
"""
import struct


def ico(width, height, pixel):
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = b"".join(bytes((b, g, r)) for (r, g, b) in (pixel(x, y) for x in range(width)))
        row += b"\0" * ((4 - len(row) % 4) % 4)
        rows.append(row)
    xor = b"".join(rows)
    mask_row = (width + 31) // 32 * 4
    and_mask = b"\0" * (mask_row * height)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 24, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 1, 24, len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def inside_circle(x, y, cx, cy, r):
    return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r


def manufacturer(x, y):
    # Two interlocking rings on a white ground.
    white, blue, teal = (255, 255, 255), (22, 74, 140), (0, 150, 136)
    def ring(cx, cy):
        return inside_circle(x, y, cx, cy, 9) and not inside_circle(x, y, cx, cy, 6)
    if ring(12, 16):
        return blue
    if ring(20, 16):
        return teal
    return white


def device(x, y):
    # A transmitter head with a display, and the electrode below it.
    white, body, screen, digits, rod, bulb = (255, 255, 255), (90, 98, 110), (200, 230, 210), (20, 60, 30), (170, 180, 190), (80, 140, 220)
    if 8 <= x < 40 and 4 <= y < 28:
        if 12 <= x < 36 and 8 <= y < 20:
            return digits if (14 <= x < 34 and 12 <= y < 16 and x % 4 != 1) else screen
        return body
    if 21 <= x < 27 and 28 <= y < 40:
        return rod
    if inside_circle(x, y, 24, 41, 4):
        return bulb
    return white


with open("manufacturer.ico", "wb") as f:
    f.write(ico(32, 32, manufacturer))
with open("device.ico", "wb") as f:
    f.write(ico(48, 48, device))
