#!/usr/bin/python3
"""Writes font_reference.txt: FreeType's unscaled advances and glyph boxes of
the test strings in the faces the FreeType engine maps, and a few stroke
glyphs read straight from the vector font files. Needs python3-freetype,
fonts-liberation2, fonts-wqy-zenhei and hershey-fonts-data; the tests read
only the text file this writes."""
import freetype

FACES = [
    ("Arial", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0),
    ("Times New Roman", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 0),
    ("宋体", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0),
]
STRINGS = ["Hello", "jump", "fjord", "中文"]


def glyph(face, ch):
    face.load_char(ch, freetype.FT_LOAD_NO_SCALE)
    m = face.glyph.metrics
    return m.horiAdvance, m.horiBearingX, m.width


def jhf_glyph(path, index):
    """(left, right, strokes) of glyph `index` of a .jhf file, in file units."""
    text = open(path).read().replace("\r", "").replace("\n", "")
    at = 0
    for i in range(index + 1):
        count = int(text[at + 5:at + 8])
        body = text[at + 8:at + 8 + 2 * count]
        at += 8 + 2 * count
    left, right = ord(body[0]) - 82, ord(body[1]) - 82
    strokes, current = [], []
    for k in range(1, count):
        a, b = body[2 * k], body[2 * k + 1]
        if a == " " and b == "R":
            if current:
                strokes.append(current)
            current = []
            continue
        current.append((ord(a) - 82, ord(b) - 82))
    if current:
        strokes.append(current)
    return left, right, strokes


with open("font_reference.txt", "w") as out:
    out.write("# face|text|units per em|sum of advances|first bearing x|last right bearing\n")
    for name, path, index in FACES:
        face = freetype.Face(path, index)
        for s in STRINGS:
            if name != "宋体" and s == "中文":
                continue
            total = sum(glyph(face, c)[0] for c in s)
            first = glyph(face, s[0])[1]
            adv, bx, w = glyph(face, s[-1])
            out.write(f"text|{name}|{s}|{face.units_per_EM}|{total}|{first}|{adv - w - bx}\n")
    out.write("# set|code|advance|stroke count|point count\n")
    for code in (33, 65, 97):
        left, right, strokes = jhf_glyph("/usr/share/hershey-fonts/rowmans.jhf", code - 32)
        out.write(f"stroke|DEFAULT.SYM|{code}|{right - left}|{len(strokes)}|{sum(len(s) for s in strokes)}\n")
