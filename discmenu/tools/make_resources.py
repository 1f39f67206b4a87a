#!/usr/bin/env python3
"""Writes discmenu's resources as C++ data: the menu picture (an 8-bit packed
DIB with its own colour table, so that palette screens show it through its
palette), the hover sound (a short PCM WAV), the program icon (ICO) and the
hand cursor (CUR).

    python3 discmenu/tools/make_resources.py > discmenu/ResourceData.cpp

Everything is computed here, with nothing but the standard library, so the
output is the same wherever the script runs.
"""

import math
import struct
import sys

# ---- the picture -------------------------------------------------------

WIDTH, HEIGHT = 480, 270
PANEL = 196  # the menu's panel on the left; the map fills the rest

# Shades of the panel, light at the top, darker at the bottom: black labels
# and white markers both stand out on them.
PANEL_SHADES = 24
PANEL_TOP = (214, 222, 232)
PANEL_BOTTOM = (150, 168, 192)

# Hypsometric bands of the map, low to high.
BANDS = [
    (38, 84, 124), (52, 110, 150), (78, 140, 170), (112, 170, 160), (150, 192, 140),
    (190, 208, 132), (222, 214, 140), (214, 186, 120), (196, 156, 104), (176, 128, 96),
    (214, 196, 184), (244, 240, 236),
]
ISOLINE = (70, 48, 36)
EDGE = (96, 108, 128)

PEAKS = [  # x, y (0..1 of the map), height, spread
    (0.30, 0.35, 1.00, 0.18), (0.72, 0.62, 0.85, 0.22), (0.55, 0.15, 0.45, 0.10),
    (0.15, 0.80, 0.35, 0.14), (0.88, 0.20, 0.30, 0.09),
]


def lerp(a, b, f):
    return tuple(int(round(a[k] + (b[k] - a[k]) * f)) for k in range(3))


def palette():
    colours = [lerp(PANEL_TOP, PANEL_BOTTOM, i / (PANEL_SHADES - 1)) for i in range(PANEL_SHADES)]
    colours += BANDS + [ISOLINE, EDGE]
    return colours


def height_at(u, v):
    z = 0.0
    for px, py, h, s in PEAKS:
        d2 = (u - px) ** 2 + (v - py) ** 2
        z += h * math.exp(-d2 / (2 * s * s))
    # a gentle ripple so the lines are not all circles
    z += 0.05 * math.sin(7.0 * u + 3.0 * v) * math.cos(5.0 * v)
    return z


def band_of(z):
    lo, hi = -0.1, 1.15
    f = (z - lo) / (hi - lo)
    return max(0, min(len(BANDS) - 1, int(f * len(BANDS))))


def picture_rows():
    """Rows from the top, each a list of colour indexes."""
    band_base = PANEL_SHADES
    isoline = band_base + len(BANDS)
    edge = isoline + 1
    mw, mh = WIDTH - PANEL, HEIGHT
    bands = [[band_of(height_at(x / mw, y / mh)) for x in range(mw)] for y in range(mh)]
    rows = []
    for y in range(HEIGHT):
        shade = min(PANEL_SHADES - 1, y * PANEL_SHADES // HEIGHT)
        row = [shade] * PANEL
        row[PANEL - 2] = edge
        row[PANEL - 1] = edge
        for x in range(mw):
            b = bands[y][x]
            # a pixel whose right or lower neighbour lies in another band is
            # on a contour line
            right = bands[y][x + 1] if x + 1 < mw else b
            below = bands[y + 1][x] if y + 1 < mh else b
            row.append(isoline if (right != b or below != b) else band_base + b)
        rows.append(row)
    return rows


def packed_dib_8bit(rows, colours):
    height, width = len(rows), len(rows[0])
    stride = (width + 3) & ~3
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, stride * height, 2835, 2835,
                         len(colours), 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in colours)
    bits = bytearray()
    for row in reversed(rows):  # bottom-up
        bits += bytes(row) + b'\0' * (stride - width)
    return header + table + bytes(bits)


# ---- the hover sound ---------------------------------------------------

def tick_wav():
    rate, ms = 22050, 60
    n = rate * ms // 1000
    samples = bytearray()
    for i in range(n):
        t = i / rate
        env = math.exp(-t * 70.0)
        v = 0.45 * env * (math.sin(2 * math.pi * 1320 * t) + 0.4 * math.sin(2 * math.pi * 2640 * t))
        samples += struct.pack('<h', int(max(-1.0, min(1.0, v)) * 32767))
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack(
        '<I', len(samples)) + bytes(samples)
    return b'RIFF' + struct.pack('<I', len(body)) + body


# ---- icon and cursor ---------------------------------------------------

def mono_image(art, size=32):
    """Rows of 'X' (black), '.' (white) and ' ' (transparent) as the AND and
    XOR masks of a 1-bit icon image (bottom-up rows, 4-byte stride)."""
    art = [line.ljust(size) for line in art] + [' ' * size] * (size - len(art))
    xor_rows, and_rows = [], []
    for line in art:
        xbits = abits = 0
        for k, c in enumerate(line[:size]):
            bit = 1 << (size - 1 - k)
            if c == ' ':
                abits |= bit
            elif c == '.':
                xbits |= bit
        xor_rows.append(struct.pack('>I', xbits))
        and_rows.append(struct.pack('>I', abits))
    return b''.join(reversed(xor_rows)), b''.join(reversed(and_rows))


HAND = [
    "     XX",
    "    X..X",
    "    X..X",
    "    X..X",
    "    X..X",
    "    X..XXX",
    "    X..X..XXX",
    "    X..X..X..XX",
    "XX  X..X..X..X.X",
    "X..XX........X..X",
    "X...X...........X",
    " X..............X",
    "  X.............X",
    "  X............X",
    "   X...........X",
    "   X..........X",
    "    X.........X",
    "    X........X",
    "     X.......X",
    "     XXXXXXXXX",
]


def cursor_cur(art, hotspot):
    xor, and_ = mono_image(art)
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 1, 0, len(xor) + len(and_), 0, 0, 2, 0)
    table = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + table + xor + and_
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return struct.pack('<HHH', 0, 2, 1) + entry + image


def disc_icon():
    """A 32x32, 4-bit icon: a disc carrying a small contour map."""
    colours = [(0, 0, 0), (255, 255, 255), (52, 110, 150), (150, 192, 140), (222, 214, 140),
               (176, 128, 96), (70, 48, 36), (190, 196, 206)]
    colours += [(0, 0, 0)] * (16 - len(colours))
    size = 32
    pixels, mask = [], []
    for y in range(size):
        prow, mrow = [], []
        for x in range(size):
            dx, dy = x - 15.5, y - 15.5
            r = math.hypot(dx, dy)
            if r > 15.5:
                prow.append(0)
                mrow.append(1)
                continue
            mrow.append(0)
            if r > 14.5:
                prow.append(6)
            elif r < 2.5:
                prow.append(7)  # the hole
            else:
                z = height_at(0.3 + dx / 60.0, 0.35 + dy / 60.0)
                level = min(3, max(0, int((z + 0.1) * 3.2)))
                prow.append([2, 3, 4, 5][level])
        pixels.append(prow)
        mask.append(mrow)
    xor = bytearray()
    for prow in reversed(pixels):
        for k in range(0, size, 2):
            xor.append((prow[k] << 4) | prow[k + 1])
    and_ = bytearray()
    for mrow in reversed(mask):
        bits = 0
        for k, m in enumerate(mrow):
            if m:
                bits |= 1 << (size - 1 - k)
        and_ += struct.pack('>I', bits)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 4, 0, len(xor) + len(and_), 0, 0, 16, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in colours)
    image = header + table + bytes(xor) + bytes(and_)
    entry = struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return struct.pack('<HHH', 0, 1, 1) + entry + image


# ---- output ------------------------------------------------------------

def emit(out, name, data):
    out.write('extern const unsigned char %s[] = {\n' % name)
    for k in range(0, len(data), 20):
        out.write('    ' + ', '.join('%d' % b for b in data[k:k + 20]) + ',\n')
    out.write('};\n')
    out.write('extern const size_t %sSize = sizeof %s;\n\n' % (name, name))


def main():
    out = sys.stdout
    out.write('// Written by discmenu/tools/make_resources.py; edit the script, not this file.\n')
    out.write('#include "ResourceData.h"\n\n// clang-format off\nnamespace discmenu::data {\n\n')
    emit(out, 'kPicture', packed_dib_8bit(picture_rows(), palette()))
    emit(out, 'kHoverSound', tick_wav())
    emit(out, 'kIcon', disc_icon())
    emit(out, 'kHandCursor', cursor_cur(HAND, (5, 0)))
    out.write('} // namespace discmenu::data\n// clang-format on\n')


if __name__ == '__main__':
    main()
