#!/usr/bin/python3
"""Reference values for the double-double arithmetic, computed with mpmath at
256 bits and rounded to the nearest double-double (hi = nearest double of the
value, lo = nearest double of the rest).

Writes reference.txt beside this script. Each line:
    op  a.hi a.lo  b.hi b.lo  n  r.hi r.lo
with doubles as hexadecimal floats; unused operands are 0. Parse lines:
    parse  <text>  r.hi r.lo
Format lines (precision, then the value, then the expected text):
    format  p  a.hi a.lo  <text>
Run:  /usr/bin/python3 make_reference.py
"""
import os
import random

import mpmath

mpmath.mp.prec = 256
random.seed(20240611)


def to_dd(x):
    hi = float(x)
    lo = float(x - mpmath.mpf(hi))
    return hi, lo


def random_dd(lo_exp=-20, hi_exp=20, signed=True):
    hi = random.uniform(1, 2) * 2.0 ** random.randint(lo_exp, hi_exp)
    if signed and random.random() < 0.5:
        hi = -hi
    # a low part well inside half an ulp of hi, so (hi, lo) is normalised
    ulp = abs(hi) * 2.0 ** -52
    lo = random.uniform(-0.49, 0.49) * ulp
    return hi, lo


def value(d):
    return mpmath.mpf(d[0]) + mpmath.mpf(d[1])


def h(x):
    return float(x).hex()


lines = []


def emit(op, a, b=(0.0, 0.0), n=0, r=None):
    lines.append(f"{op} {h(a[0])} {h(a[1])} {h(b[0])} {h(b[1])} {n} {h(r[0])} {h(r[1])}")


for _ in range(60):
    a, b = random_dd(), random_dd()
    emit("add", a, b, r=to_dd(value(a) + value(b)))
    emit("sub", a, b, r=to_dd(value(a) - value(b)))
    emit("mul", a, b, r=to_dd(value(a) * value(b)))
    emit("div", a, b, r=to_dd(value(a) / value(b)))

# Cancellation: b close to a, so the difference keeps only the low bits.
for _ in range(20):
    a = random_dd()
    b = (a[0] * (1 + random.choice([1, -1]) * 2.0 ** -random.randint(20, 50)), random_dd()[1] * 1e-20)
    emit("sub", a, b, r=to_dd(value(a) - value(b)))

for _ in range(30):
    a = random_dd(signed=False)
    emit("sqrt", a, r=to_dd(mpmath.sqrt(value(a))))
    emit("sqr", a, r=to_dd(value(a) ** 2))
    b = random_dd()
    emit("hypot", a, b, r=to_dd(mpmath.sqrt(value(a) ** 2 + value(b) ** 2)))
    n = random.randint(-12, 12)
    p = random_dd(-3, 3)
    emit("pow", p, n=n, r=to_dd(value(p) ** n))

# Fixed cases named by the behaviour they pin down.
emit("add", (1e-20, 0.0), (1.0, 0.0), r=to_dd(mpmath.mpf(1e-20) + 1))
emit("sqrt", (2.0, 0.0), r=to_dd(mpmath.sqrt(2)))
emit("div", (1.0, 0.0), (3.0, 0.0), r=to_dd(mpmath.mpf(1) / 3))
emit("pow", (2.0, 0.0), n=-3, r=to_dd(mpmath.mpf(2) ** -3))

texts = ["0.6931471805599453094172321214581765680755", "3.1415926535897932384626433832795028841972",
         "  -1.5d2", "1.5e2", "", "123456789012345678901234567890", "6.02214076D23", "1.602176634d-19",
         "+0.000000000000000000000000000000125", "42abc"]


def parse_reference(text):
    # The accepted grammar: blanks, sign, digits, '.', digits, d|D exponent.
    import re
    m = re.match(r"\s*([+-]?)(\d*)(?:\.(\d*))?(?:[dD]([+-]?\d+))?", text)
    sign, whole, frac, exp = m.group(1), m.group(2) or "", m.group(3) or "", m.group(4)
    digits = whole + frac
    if not digits:
        return mpmath.mpf(0)
    x = mpmath.mpf(int(digits)) * mpmath.mpf(10) ** (int(exp or 0) - len(frac))
    return -x if sign == "-" else x


for t in texts:
    r = to_dd(parse_reference(t))
    lines.append(f"parse {t.replace(' ', '_') or '_empty_'} {h(r[0])} {h(r[1])}")


def truncated_text(x, precision):
    """The writer's form: significant digits truncated at the precision (the
    writer stops early only when the rest of the value is exactly zero, which
    values this far from a cut never are), exponent as d+NNN when it is not 0.
    None when x is too close to a cut."""
    neg = x < 0
    x = abs(x)
    e = int(mpmath.floor(mpmath.log10(x)))
    m = x / mpmath.mpf(10) ** e
    scaled = m * mpmath.mpf(10) ** (precision - 1)
    frac = scaled - mpmath.floor(scaled)
    if frac < 1e-6 or frac > 1 - 1e-6:
        return None
    digits = str(int(mpmath.floor(scaled)))
    text = ("-" if neg else "") + digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    if e != 0:
        text += "d" + ("-" if e < 0 else "+") + f"{abs(e):03d}"
    return text


count = 0
while count < 26:
    # the last few at the ends of the double range
    a = random_dd(-40, 40) if count < 20 else random_dd(*random.choice([(-1010, -990), (990, 1020)]))
    precision = random.choice([3, 8, 15, 20])
    t = truncated_text(value(a), precision)
    if t is None:
        continue
    lines.append(f"format {precision} {h(a[0])} {h(a[1])} {t}")
    count += 1

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
