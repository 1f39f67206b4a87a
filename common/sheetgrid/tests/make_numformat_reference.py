#!/usr/bin/env python3
"""Writes numformat_reference.csv: values shown in the general format and in
fixed formats, by a model of decimal arithmetic independent of the C++ code.

The model takes a double's 17-significant-digit form, rounds it half up on its
decimal digits (general: 14 significant digits, trailing zeros dropped; fixed:
the asked number of places) and writes it as the component does with the
default locale. Run it from this folder; the tests read the CSV only."""
import csv
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 800

VALUES = [0.0, 1.0, -1.0, 0.5, 0.125, 2.675, 1.005, 1234.5, -1234.5, 3.14159265, 1e-5,
          0.1 + 0.2, 123456789012345678.0, 1e21, 1e22, 9.99999999999999e21, 1e-21,
          1e-22, 0.000123456, -0.045, 99.995, 12345.678, 1.0 / 3, 2.0 / 3, 7e15 + 1,
          5e-324, 1.7976931348623157e308, 0.05, 999999999999999.9]
FIXED = ["0", "0.00", "#,##0.00", "0.000", "#,##0"]


def digits17(v):
    return Decimal("%.16e" % abs(v))


def general(v):
    d = digits17(v)
    if d == 0:
        return "0"
    exp = d.adjusted()
    q = Decimal(1).scaleb(exp - 13)
    d = d.quantize(q, rounding=ROUND_HALF_UP)
    exp = d.adjusted()
    sign = "-" if v < 0 else ""
    if exp < -21 or exp > 21:
        mant = d.scaleb(-exp).normalize()
        text = format(mant, "f")
        if "." in text:
            text = text.rstrip("0").rstrip(".")
        return "%s%sE%s%02d" % (sign, text, "+" if exp >= 0 else "-", abs(exp))
    text = format(d.normalize(), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return sign + text


def fixed(v, fmt):
    places = len(fmt.split(".")[1]) if "." in fmt else 0
    d = digits17(v).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    text = format(d, ",f" if "," in fmt else "f")
    return ("-" if v < 0 else "") + text


with open("data/numformat_reference.csv", "w", newline="") as out:
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["value", "format", "text"])
    for v in VALUES:
        w.writerow([repr(v), "", general(v)])
        for f in FIXED:
            w.writerow([repr(v), f, fixed(v, f)])
