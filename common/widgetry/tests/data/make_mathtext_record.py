#!/usr/bin/env python3
"""Writes mathtext_record.hex: the archive record of a small math text with a
sub-text, laid out field by field from the record layout (little-endian,
IEEE doubles), one annotated line a field, so that every byte can be checked
by hand. The test builds the same text in code, stores it and compares."""
import struct
import sys

lines = []


def put(fmt, value, note):
    data = struct.pack("<" + fmt, *value) if isinstance(value, tuple) else struct.pack("<" + fmt, value)
    lines.append("%-60s # %s" % (data.hex(" "), note))


def box(b, note):
    put("4d", tuple(b), note + " (left, top, right, bottom)")


def face(name, attributes, pitch, note):
    raw = name.encode("utf-8").ljust(32, b"\0")
    lines.append("%s # %s face \"%s\"" % (raw[:16].hex(" "), note, name))
    lines.append("%s # %s face, cont." % (raw[16:].hex(" "), note))
    put("H", attributes, note + " attribute word")
    put("H", pitch, note + " pitch and family")


def archive_string(text, note):
    raw = text.encode("utf-8")
    assert len(raw) < 0xFF
    lines.append("%s # %s (length byte, then the bytes)" % (bytes([len(raw)]).hex() + " " + raw.hex(" "), note))


def array_head(bounds, alignment, offset, rule, justification, count, note):
    put("i", 10002, note + " version")
    box(bounds, note + " bounds")
    box(bounds, note + " hit bounds")
    put("I", alignment, note + " alignment")
    put("2d", tuple(offset), note + " offset x, y")
    put("i", rule, note + " rule side")
    put("H", justification, note + " line justification")
    put("I", 0, note + " background fore colour")
    put("I", 0xFFFFFF, note + " background back colour")
    put("h", 1, note + " background mode")
    put("h", -1, note + " background pattern (none)")
    put("f", 1.0, note + " background scale")
    put("I", count, note + " element count")


def element(kind, code, colour, glyph, full, style, height, y_offset, font, fmt, subs, note):
    put("H", kind, note + " kind")
    put("i", code, note + " code")
    put("I", colour, note + " colour")
    put("2d", (0.0, 0.0), note + " position x, y")
    box(glyph, note + " glyph box")
    box(full, note + " full box")
    box(full, note + " hit box")
    put("i", style, note + " style")
    put("d", height, note + " height")
    put("d", y_offset, note + " baseline offset")
    face(*font, note)
    if kind == 1:
        archive_string(fmt, note + " format text")
    put("I", subs, note + " sub-text count")


array_head((0, -18, 9, 3), 4, (0, 0), -1, 0, 2, "text")
element(3, 0, 0, (0, -12, 0, 3), (0, -12, 0, 3), 0, 12.0, 0.0, ("Arial", 4, 0), None, 0, "line start")
element(0, ord("x"), 0x0000FF, (0, -12, 6, 3), (0, -18, 9, 3), 4, 12.0, 0.0, ("Arial", 4, 0), None, 1, "x")
array_head((0, -6, 3, 1.5), 0, (6, -12), 3, 0, 2, "  sub-text")
element(3, 0, 0, (0, -6, 0, 1.5), (0, -6, 0, 1.5), 0, 6.0, 0.0, ("Arial", 4, 0), None, 0, "  line start")
element(1, 5, 0, (0, -6, 3, 1.5), (0, -6, 3, 1.5), 4, 6.0, -1.5, ("Times New Roman", 0x104, 0x12), "M/d/yy", 0,
        "  date field")

out = sys.argv[1] if len(sys.argv) > 1 else "mathtext_record.hex"
with open(out, "w") as f:
    f.write("# The archive record of x with a date sub-text (make_mathtext_record.py).\n")
    f.write("\n".join(lines) + "\n")
