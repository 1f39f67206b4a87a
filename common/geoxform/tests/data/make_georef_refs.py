#!/usr/bin/python3
"""Reference georeference fits from GDAL's gdaltransform.

Twelve control points (source pixel x y, target X Y) are fitted by GDAL's
polynomial transformer of order 1, 2 and 3 and by its thin-plate spline, and
a few probe points are transformed. Output: georef_refs.txt with lines
"order x y X Y" (order 1..3, or "tps"), after a "gcp" block of the control
points. Run: /usr/bin/python3 make_georef_refs.py (needs gdal-bin).
"""
import math
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def target(x, y):
    # A smooth, mildly non-linear map so that every order fits differently.
    return (500000 + 30 * x - 4 * y + 0.01 * x * y + 1e-4 * x ** 3,
            4000000 - 2 * x - 29 * y + 0.02 * x * x - 3e-5 * y ** 3)


GCPS = [(x, y) + target(x, y) for x, y in [
    (0, 0), (100, 5), (200, 0), (10, 100), (110, 90), (205, 110),
    (0, 200), (95, 210), (190, 195), (50, 50), (150, 150), (60, 160)]]
PROBES = [(25, 25), (130, 70), (180, 180), (0, 0), (110, 90), (240, -10)]


def run(opts):
    args = ['gdaltransform', '-output_xy'] + opts
    for sx, sy, tx, ty in GCPS:
        args += ['-gcp', repr(sx), repr(sy), repr(tx), repr(ty)]
    data = ''.join('%r %r\n' % p for p in PROBES)
    out = subprocess.run(args, input=data, capture_output=True, text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines() if line.strip()]


def main():
    lines = ['# gcp x y X Y, then fit x y X Y from gdaltransform; make_georef_refs.py']
    for g in GCPS:
        lines.append('gcp %r %r %.10f %.10f' % g)
    for name, opts in [('1', ['-order', '1']), ('2', ['-order', '2']), ('3', ['-order', '3']),
                       ('tps', ['-tps'])]:
        for (x, y), (X, Y) in zip(PROBES, run(opts)):
            lines.append('%s %r %r %.9f %.9f' % (name, x, y, X, Y))
    open(os.path.join(HERE, 'georef_refs.txt'), 'w').write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
