#!/usr/bin/env python3
"""Makes drawing.reference, the objects emfimport must give for drawing.emf,
from an independent reader of enhanced metafiles: emf2svg-conv turns the
metafile into SVG (logical units, y down), and this script turns each SVG
element into the object the filter delivers (y up, Bezier segments
evaluated at t = k/16). One object a line: its kind, then its numbers.
Needs emf2svg-conv (the emf2svg package); the tests only read the result."""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def numbers(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", text)]


def bezier(p0, p1, p2, p3):
    out = [p0]
    for k in range(1, 17):
        t = k / 16
        u = 1 - t
        out.append(tuple(u ** 3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t ** 3 * d
                         for a, b, c, d in zip(p0, p1, p2, p3)))
    return out


def flip(points):
    return " ".join("%r %r" % (x, -y) for x, y in points)


def convert(svg):
    lines = []
    for e in ET.fromstring(svg).iter():
        tag = e.tag.split("}")[-1]
        if tag == "path":
            d = e.get("d")
            if " C " in d:
                v = numbers(d.split(" M ")[-1])
                pts = list(zip(v[0::2], v[1::2]))
                lines.append("Curve " + flip(bezier(*pts[:4])))
                continue
            v = numbers(d)
            pts = list(zip(v[0::2], v[1::2]))
            lines.append(("Area " if d.strip().endswith("Z") else "Curve ") + flip(pts))
        elif tag == "rect":
            x, y, w, h = (float(e.get(k)) for k in ("x", "y", "width", "height"))
            kind = "RoundRect" if e.get("rx") else "Rectangle"
            lines.append("%s %r %r %r %r" % (kind, x, -y, x + w, -(y + h)))
        elif tag == "ellipse":
            cx, cy, rx, ry = (float(e.get(k)) for k in ("cx", "cy", "rx", "ry"))
            lines.append("Ellipse %r %r %r %r" % (cx - rx, -(cy - ry), cx + rx, -(cy + ry)))
        elif tag == "text":
            lines.append("Text %r %r" % (float(e.get("x")), -float(e.get("y"))))
        elif tag == "image":
            x, y, w, h = (float(e.get(k)) for k in ("x", "y", "width", "height"))
            lines.append("Bitmap %r %r %r %r" % (x, -y, x + w, -(y + h)))
    return lines


if __name__ == "__main__":
    svg = subprocess.run(["emf2svg-conv", "-i", "drawing.emf", "-o", "/dev/stdout"], check=True,
                         capture_output=True).stdout
    with open("drawing.reference", "w") as f:
        f.write("\n".join(convert(svg)) + "\n")
    sys.exit(0)
