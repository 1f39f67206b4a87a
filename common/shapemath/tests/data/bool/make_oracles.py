#!/usr/bin/python3
"""Reference results for the boolean fixture table, from two independent
polygon libraries: shapely (over GEOS; Debian python3-shapely) and Clipper
(Debian libpolyclipping-dev, through clipper_oracle.cpp).

Each fixture is a pair of operand files NAME_a.txt and NAME_b.txt in the
contour text form with hole flags. Both libraries see the operands under the
even-odd rule, as the polygon clipper does. For every fixture and operation
(A op B; difference is A minus B) the script writes

  expected.tsv      case, op, area and hole count by each library, and the
                    area of the symmetric difference between the two
                    libraries' results (their agreement);
  results/CASE_OP.txt   shapely's result in the contour text form, for the
                    tests to measure their own result against.

Run from this folder: /usr/bin/python3 make_oracles.py
"""
import glob
import os
import subprocess
import tempfile

from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union

OPS = ['intersection', 'union', 'difference', 'xor']
HERE = os.path.dirname(os.path.abspath(__file__))


def read_rings(path):
    tokens = open(path).read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    rings = []
    for _ in range(int(take())):
        n = int(take())
        hole = int(take())
        rings.append(([(float(take()), float(take())) for _ in range(n)], hole))
    return rings


def even_odd(rings):
    """The area covered by an odd number of the rings."""
    lines = [LineString(r + [r[0]]) for r, _ in rings if len(r) >= 2]
    if not lines:
        return Polygon()
    faces = polygonize(unary_union(lines))
    keep = []
    for face in faces:
        p = face.representative_point()
        crossings = 0
        for r, _ in rings:
            for i in range(len(r)):
                (ax, ay), (bx, by) = r[i], r[(i + 1) % len(r)]
                if (ay > p.y) != (by > p.y) and ax + (p.y - ay) * (bx - ax) / (by - ay) > p.x:
                    crossings += 1
        if crossings % 2:
            keep.append(face)
    return unary_union(keep) if keep else Polygon()


def polygons(geometry):
    """The areal parts: a shared edge or corner comes back as a line or point."""
    if geometry.is_empty:
        return []
    if hasattr(geometry, 'geoms'):
        return [p for g in geometry.geoms for p in polygons(g)]
    return [geometry] if geometry.geom_type == 'Polygon' else []


def holes(geometry):
    return sum(len(p.interiors) for p in polygons(geometry))


def write_geometry(path, geometry):
    rings = []
    for p in polygons(geometry):
        rings.append((list(p.exterior.coords)[:-1], 0))
        rings += [(list(i.coords)[:-1], 1) for i in p.interiors]
    with open(path, 'w') as f:
        f.write('%d\n' % len(rings))
        for r, hole in rings:
            f.write('%d\n%d\n' % (len(r), hole))
            for x, y in r:
                f.write('%.17g %.17g\n' % (x, y))


def shapely_op(op, a, b):
    return {'intersection': a.intersection, 'union': a.union,
            'difference': a.difference, 'xor': a.symmetric_difference}[op](b)


def main():
    build = tempfile.mkdtemp()
    oracle = os.path.join(build, 'clipper_oracle')
    subprocess.run(['g++', '-O1', '-o', oracle, os.path.join(HERE, 'clipper_oracle.cpp'), '-lpolyclipping'],
                   check=True)
    os.makedirs(os.path.join(HERE, 'results'), exist_ok=True)
    rows = ['case\top\tshapely_area\tshapely_holes\tclipper_area\tclipper_holes\toracle_symdiff']
    for a_path in sorted(glob.glob(os.path.join(HERE, '*_a.txt'))):
        name = os.path.basename(a_path)[:-len('_a.txt')]
        b_path = os.path.join(HERE, name + '_b.txt')
        a, b = even_odd(read_rings(a_path)), even_odd(read_rings(b_path))
        for op in OPS:
            ref = shapely_op(op, a, b)
            out = subprocess.run([oracle, op, a_path, b_path], check=True, capture_output=True, text=True)
            head, rest = out.stdout.split('\n', 1)
            c_area, c_holes = head.split()
            with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
                f.write(rest)
            clipped = even_odd(read_rings(f.name))
            os.unlink(f.name)
            agreement = ref.symmetric_difference(clipped).area
            rows.append('%s\t%s\t%.12g\t%d\t%.12g\t%s\t%.3g' % (name, op, ref.area, holes(ref), float(c_area),
                                                                c_holes, agreement))
            write_geometry(os.path.join(HERE, 'results', '%s_%s.txt' % (name, op)), ref)
    with open(os.path.join(HERE, 'expected.tsv'), 'w') as f:
        f.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()
