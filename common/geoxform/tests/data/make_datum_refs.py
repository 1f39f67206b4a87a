#!/usr/bin/python3
"""Reference datum shifts from PROJ's cct for a choice of table rows.

For each row the script builds the PROJ pipeline of the shift from the row's
parameters (read from datum/DatumTable.inc and the ellipsoid table in
Ellipsoid.cpp) and runs cct over a few points, both from the datum to WGS 84
and from WGS 84 to the datum. The WGS 84 to datum stage is the forward
formula with negated parameters, swapped ellipsoids and (Bursa-Wolf) the
reciprocal scale, so it is written as a forward step here too.

Output: datum_refs.txt, lines "source target lon lat lon' lat'".
Run: /usr/bin/python3 make_datum_refs.py (needs proj-bin).
"""
import os
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))

ROWS = [2, 5, 7, 37, 81, 90, 147, 157, 211, 215, 216, 221, 222, 223, 234, 235]
POINTS = [(-100.0, 40.0), (10.5, 52.25), (2.35, 48.85), (135.0, -25.0), (-170.0, 60.0),
          (175.0, -41.0), (0.0, 0.0), (-45.0, -70.0)]


def ellipsoids():
    text = open(os.path.join(ROOT, 'Ellipsoid.cpp')).read()
    rows = re.findall(r'\{(\d+), ([0-9.]+), ([0-9.]+), "', text)
    out = []
    for _, a, rf in rows:
        a, rf = float(a), float(rf)
        out.append((a, 0.0 if rf == 0 else 1.0 / rf))
    return out


def datum_rows():
    text = open(os.path.join(ROOT, 'datum', 'DatumTable.inc')).read()
    rows = {}
    for m in re.finditer(r'^\{(\d+), (\d+), "[^"]*", (\w+), (\d+), ([^}]*)\}', text, re.M):
        nums = [float(v) for v in m.group(5).split(',')]
        rows[int(m.group(1))] = (m.group(3), int(m.group(4)), nums)
    return rows


def g(v):
    return '%.17g' % v


def pipeline(method, a, f, at, ft, p, reverse):
    dx, dy, dz, rx, ry, rz, scale, pm = p
    sgn = -1.0 if reverse else 1.0
    steps = ['+proj=pipeline', '+step +proj=unitconvert +xy_in=deg +xy_out=rad']
    if method == 'DATUM_MOLODENSKY':
        steps.append('+step +proj=molodensky +a=%s +f=%s +da=%s +df=%s +dx=%s +dy=%s +dz=%s' % (
            g(a), g(f), g(at - a), g(ft - f), g(sgn * dx), g(sgn * dy), g(sgn * dz)))
    else:
        s = (1.0 / (1 + scale * 1e-6) - 1) * 1e6 if reverse else scale
        steps.append('+step +proj=cart +a=%s +f=%s' % (g(a), g(f)))
        steps.append('+step +proj=helmert +x=%s +y=%s +z=%s +rx=%s +ry=%s +rz=%s +s=%s '
                     '+convention=position_vector' % (g(sgn * dx), g(sgn * dy), g(sgn * dz),
                                                      g(sgn * rx), g(sgn * ry), g(sgn * rz), g(s)))
        steps.append('+step +inv +proj=cart +a=%s +f=%s' % (g(at), g(ft)))
    steps.append('+step +proj=unitconvert +xy_in=rad +xy_out=deg')
    return ' '.join(steps)


def run(pipe, pts):
    data = ''.join('%s %s 0 0\n' % (g(x), g(y)) for x, y in pts)
    out = subprocess.run(['cct', '-d', '12'] + pipe.split(), input=data, capture_output=True,
                         text=True, check=True).stdout
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines() if line.strip()]


def main():
    ell = ellipsoids()
    rows = datum_rows()
    aw, fw = ell[47]
    lines = []
    for key in ROWS:
        method, e, p = rows[key]
        a, f = ell[e]
        pm = p[7]
        fwd = run(pipeline(method, a, f, aw, fw, p, False), [(x + pm, y) for x, y in POINTS])
        rev = run(pipeline(method, aw, fw, a, f, p, True), [(x - pm, y) for x, y in POINTS])
        for (x, y), (u, v) in zip(POINTS, fwd):
            lines.append('%d 3 %s %s %.12f %.12f' % (key, g(x), g(y), u, v))
        for (x, y), (u, v) in zip(POINTS, rev):
            lines.append('3 %d %s %s %.12f %.12f' % (key, g(x), g(y), u, v))
    with open(os.path.join(HERE, 'datum_refs.txt'), 'w') as out:
        out.write('# source target lon lat lon\' lat\' (degrees), from PROJ cct; make_datum_refs.py\n')
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
