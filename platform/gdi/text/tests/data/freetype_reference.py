#!/usr/bin/python3
# Makes freetype_reference.txt, the hinted advances and the Windows metrics
# the text engine must give for "Hello, world" in the Liberation faces the
# face-mapping table names (Sans first), at em heights 16 and 48. Needs python3-freetype and fonts-liberation2:
#   /usr/bin/python3 freetype_reference.py > freetype_reference.txt
# The face's numbers are read from its own tables here (OS/2 parsed byte by
# byte), the advances from FreeType's hinted glyphs, so only the text
# engine's scaling rule is shared with the code under test:
#   ascent  = round(usWinAscent  * em / unitsPerEm)
#   descent = round(usWinDescent * em / unitsPerEm)
#   average = round(xAvgCharWidth * em / unitsPerEm)
# with halves rounded away from zero.
import ctypes
import math
import struct
import subprocess

import freetype

TEXT = "Hello, world"
EMS = (16, 48)
FAMILIES = ("Liberation Sans", "Liberation Serif", "Liberation Mono")


def face_path(family):
    out = subprocess.run(["fc-match", "-f", "%{file}", family], check=True, capture_output=True, text=True)
    return out.stdout


def os2_table(face):
    tag = (ord("O") << 24) | (ord("S") << 16) | (ord("/") << 8) | ord("2")
    length = freetype.FT_ULong(0)
    freetype.raw.FT_Load_Sfnt_Table(face._FT_Face, tag, 0, None, ctypes.byref(length))
    buffer = (ctypes.c_ubyte * length.value)()
    freetype.raw.FT_Load_Sfnt_Table(face._FT_Face, tag, 0, buffer, ctypes.byref(length))
    data = bytes(buffer)
    avg, = struct.unpack_from(">h", data, 2)
    win_ascent, win_descent = struct.unpack_from(">HH", data, 74)
    return avg, win_ascent, win_descent


def rounded(value):
    return int(math.floor(value + 0.5))


def family_lines(family):
    face = freetype.Face(face_path(family))
    avg, win_ascent, win_descent = os2_table(face)
    upem = face.units_per_EM
    print(f"family {face.family_name.decode()}")
    for em in EMS:
        face.set_char_size(0, em * 64, 72, 72)
        advances = []
        for ch in TEXT:
            face.load_char(ch, freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_NO_BITMAP)
            advances.append((face.glyph.advance.x + 32) >> 6)
        ascent = rounded(win_ascent * em / upem)
        descent = rounded(win_descent * em / upem)
        average = rounded(avg * em / upem)
        print(f"em {em} ascent {ascent} descent {descent} average {average} advances " +
              " ".join(str(a) for a in advances))


def main():
    major, minor, patch = freetype.version()
    print(f"# FreeType {major}.{minor}.{patch}, the Regular faces")
    print(f"text {TEXT}")
    for family in FAMILIES:
        family_lines(family)


main()
