#!/usr/bin/python3
"""Writes reference.tsv: formix formulas over the variables "x y" with values
computed independently by Python's math module and scipy.special (Bessel
functions). Angles are converted exactly as formix converts them, so that the
comparison tests the functions and not the conversion.

    /usr/bin/python3 make_reference.py > reference.tsv

Columns: angular unit, x, formula, expected value, relative tolerance.
"""
import math

import scipy.special as sp

PI = 3.141592653589793


def to_radians(x, unit):
    return {"deg": x * PI * 0.005555555555555556, "grad": x * PI * 0.005}.get(unit, x)


def from_radians(r, unit):
    return {"deg": r * 180.0 / PI, "grad": r * 200.0 / PI}.get(unit, r)


ELEMENTARY = 4e-16  # the C library against Python's math: a few units in the last place
BESSEL = 1e-13      # two independent Bessel implementations

rows = []


def row(unit, x, formula, value, tolerance=ELEMENTARY):
    rows.append((unit, x, formula, value, tolerance))


for unit in ("rad", "deg", "grad"):
    for name, f in (("acos", math.acos), ("asin", math.asin), ("atan", math.atan)):
        for x in (-0.75, 0.3, 1.0):
            row(unit, x, f"y = {name}(x)", from_radians(f(x), unit))
    for x, y in ((1.0, -1.0), (-2.0, -3.5), (0.5, 4.0)):
        row(unit, x, f"y = atan2(x, {y!r})", from_radians(math.atan2(x, y), unit))
    for name, f in (("cos", math.cos), ("sin", math.sin), ("tan", math.tan),
                    ("cosh", math.cosh), ("sinh", math.sinh), ("tanh", math.tanh)):
        for x in (-1.25, 0.5, 60.0, 200.0):
            if name in ("cosh", "sinh") and unit == "rad" and x > 100:
                continue
            row(unit, x, f"y = {name}(x)", f(to_radians(x, unit)))

for x in (-2.5, -0.5, 0.0, 0.5, 2.5, 1e15 + 0.5):
    row("rad", x, "y = ceil(x)", float(math.ceil(x)))
    row("rad", x, "y = floor(x)", float(math.floor(x)))
    row("rad", x, "y = fabs(x)", math.fabs(x))
for x in (-3.0, 0.0, 1.5, 700.0):
    row("rad", x, "y = exp(x)", math.exp(x))
for x in (1e-300, 0.5, 10.0, 1e300):
    row("rad", x, "y = ln(x)", math.log(x))
    row("rad", x, "y = log10(x)", math.log10(x))
    row("rad", x, "y = sqrt(x)", math.sqrt(x))
for x in (180.0, -45.0):
    row("rad", x, "y = d2r(x)", x * (PI / 180.0))
for x in (PI, -1.0):
    row("rad", x, "y = r2d(x)", x * (180.0 / PI))
for x, y in ((7.5, -2.0), (-7.5, 2.0), (1e300, 3.0)):
    row("rad", x, f"y = fmod(x, {y!r})", math.fmod(x, y))
for x, y in ((2.0, 0.5), (-2.0, 3.0), (10.0, -300.0), (0.0, 0.0)):
    row("rad", x, f"y = pow(x, {y!r})", math.pow(x, y))

for x in (0.5, 2.5, 10.0, 100.0):
    row("rad", x, "y = j0(x)", float(sp.j0(x)), BESSEL)
    row("rad", x, "y = j1(x)", float(sp.j1(x)), BESSEL)
    row("rad", x, "y = y0(x)", float(sp.y0(x)), BESSEL)
    row("rad", x, "y = y1(x)", float(sp.y1(x)), BESSEL)
    row("rad", x, "y = jn(3, x)", float(sp.jv(3, x)), BESSEL)
    row("rad", x, "y = yn(3, x)", float(sp.yv(3, x)), BESSEL)
    # The order is truncated toward zero.
    row("rad", x, "y = jn(2.9, x)", float(sp.jv(2, x)), BESSEL)
    row("rad", x, "y = jn(-2.9, x)", float(sp.jv(-2, x)), BESSEL)
    row("rad", x, "y = yn(-3, x)", float(sp.yv(-3, x)), BESSEL)
row("rad", 1.0, "y = jn(0, x)", float(sp.j0(1.0)), BESSEL)

# Formulas mixing operators and functions.
for x in (0.25, 3.0):
    row("rad", x, "y = sqrt(x*x + 1) / exp(-x) - ln(x + 2) * 3", math.sqrt(x * x + 1) / math.exp(-x) - math.log(x + 2) * 3)
    row("rad", x, "y = pow(sin(x), 2) + pow(cos(x), 2)", math.pow(math.sin(x), 2) + math.pow(math.cos(x), 2))
    row("deg", x * 30, "y = atan2(sin(x), cos(x))",
        from_radians(math.atan2(math.sin(to_radians(x * 30, "deg")), math.cos(to_radians(x * 30, "deg"))), "deg"))

print("# unit\tx\tformula\texpected\trelative tolerance")
for unit, x, formula, value, tolerance in rows:
    print(f"{unit}\t{x!r}\t{formula}\t{value!r}\t{tolerance!r}")
