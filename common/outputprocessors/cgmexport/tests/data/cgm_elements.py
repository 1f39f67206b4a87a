#!/usr/bin/env python3
"""Lists the elements of a binary CGM file (ISO 8632-3: command headers,
short and long form, pad bytes), one a line: class, id, name, parameter
length and the parameters as 16-bit words (strings as text). Written from
the standard, independent of the exporter; exits 1 on a damaged file."""
import struct
import sys

NAMES = {
    (0, 1): "BEGIN METAFILE", (0, 2): "END METAFILE", (0, 3): "BEGIN PICTURE",
    (0, 4): "BEGIN PICTURE BODY", (0, 5): "END PICTURE", (1, 1): "METAFILE VERSION",
    (1, 2): "METAFILE DESCRIPTION", (1, 3): "VDC TYPE", (1, 4): "INTEGER PRECISION",
    (1, 5): "REAL PRECISION", (1, 6): "INDEX PRECISION", (1, 7): "COLOUR PRECISION",
    (1, 10): "COLOUR VALUE EXTENT", (1, 11): "METAFILE ELEMENT LIST", (1, 13): "FONT LIST",
    (2, 1): "SCALING MODE", (2, 2): "COLOUR SELECTION MODE", (2, 3): "LINE WIDTH SPECIFICATION MODE",
    (2, 5): "EDGE WIDTH SPECIFICATION MODE", (2, 6): "VDC EXTENT", (2, 7): "BACKGROUND COLOUR",
    (3, 4): "TRANSPARENCY", (4, 1): "POLYLINE", (4, 4): "TEXT", (4, 7): "POLYGON",
    (4, 11): "RECTANGLE", (4, 17): "ELLIPSE", (5, 2): "LINE TYPE", (5, 3): "LINE WIDTH",
    (5, 4): "LINE COLOUR", (5, 10): "TEXT FONT INDEX", (5, 11): "TEXT PRECISION",
    (5, 12): "CHARACTER EXPANSION FACTOR", (5, 13): "CHARACTER SPACING", (5, 14): "TEXT COLOUR",
    (5, 15): "CHARACTER HEIGHT", (5, 16): "CHARACTER ORIENTATION", (5, 18): "TEXT ALIGNMENT",
    (5, 22): "INTERIOR STYLE", (5, 23): "FILL COLOUR", (5, 24): "HATCH INDEX",
    (5, 25): "PATTERN INDEX", (5, 27): "EDGE TYPE", (5, 28): "EDGE WIDTH", (5, 29): "EDGE COLOUR",
    (5, 30): "EDGE VISIBILITY",
}
STRINGS = {(0, 1), (0, 3), (1, 2), (1, 13)}


def elements(data):
    at = 0
    while at < len(data):
        if at + 2 > len(data):
            raise ValueError("header cut at %d" % at)
        (head,) = struct.unpack(">H", data[at:at + 2])
        at += 2
        cls, eid, length = head >> 12, (head >> 5) & 0x7F, head & 31
        long_form = length == 31
        if long_form:
            (length,) = struct.unpack(">H", data[at:at + 2])
            if length & 0x8000:
                raise ValueError("partitioned element at %d" % at)
            at += 2
        params = data[at:at + length]
        if len(params) != length:
            raise ValueError("parameters cut at %d" % at)
        at += length + (length & 1)
        yield cls, eid, long_form, params


def describe(cls, eid, params):
    if (cls, eid) in STRINGS:
        n = params[0]
        return repr(params[1:1 + n].decode("latin-1"))
    if (cls, eid) == (4, 4):
        x, y, final = struct.unpack(">hhh", params[:6])
        n = params[6]
        return "%d %d %d %r" % (x, y, final, params[7:7 + n].decode("latin-1"))
    words = struct.unpack(">%dh" % (len(params) // 2), params[:len(params) // 2 * 2])
    if len(words) > 12:
        return " ".join(map(str, words[:12])) + " ... (%d words)" % len(words)
    return " ".join(map(str, words))


def main():
    data = open(sys.argv[1], "rb").read()
    try:
        for cls, eid, long_form, params in elements(data):
            print("%d %d %s [%s%d] %s" % (cls, eid, NAMES.get((cls, eid), "?"),
                                         "long " if long_form else "", len(params),
                                         describe(cls, eid, params)))
    except ValueError as e:
        print("damaged:", e)
        sys.exit(1)


if __name__ == "__main__":
    main()
