#!/usr/bin/env python3
"""Points over the whole domain of every projection type, projected by PROJ's cct.

Run by hand (needs proj-bin: cct and projinfo):
    common/geoxform/tests/data/make_projection_goal.py
Writes projection_goal.txt beside this script:
    case <name> <record fields as Key=value ...>
    proj <the PROJ definition the case was projected with>
    p <lon> <lat> <x> <y>     (x y "u u" where PROJ gives the point no image)
Each case holds POINTS points: the poles, points a hair from the antimeridian
of the case's central meridian, points just inside the domain's edge, and the
rest spread evenly over the sphere's area within the domain (a fixed seed, so
the file is the same on every run). x and y are metres, false origin included.
Types without a PROJ definition of the same formulas (Robinson-Sterling) have
points but no x y ("- -"): the test runs them forward and back only.
"""
import math
import os
import random
import subprocess

from make_projection_reference import oblique_pole  # the spherical oblique Mercator's pole

HERE = os.path.dirname(os.path.abspath(__file__))
POINTS = 1000  # per case, the goal's count

SPHERE, SPHERE_PROJ = "Ellipsoid=48", "+R=6370997"
WGS, WGS_PROJ = "Ellipsoid=47", "+a=6378137 +rf=298.257223563"
GRS, GRS_PROJ = "Ellipsoid=3", "+a=6378137 +rf=298.257222101"
CLARKE, CLARKE_PROJ = "Ellipsoid=15", "+a=6378206.4 +rf=294.9786982"
KRASSOVSKY, KRASSOVSKY_PROJ = "Ellipsoid=35", "+a=6378245 +rf=298.3"


def arc(lat0, lon0, lat, lon):
    """Angular distance in degrees between two points."""
    p0, p, dl = math.radians(lat0), math.radians(lat), math.radians(lon - lon0)
    c = math.sin(p0) * math.sin(p) + math.cos(p0) * math.cos(p) * math.cos(dl)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def within_lon(lon0, half):
    return lambda lon, lat: abs(lon - lon0) < half


def everywhere(lon, lat):
    return True


def epsg(code):
    """A state plane zone's EPSG definition, in metres, on its own ellipsoid."""
    out = subprocess.run(["projinfo", f"EPSG:{code}", "-o", "PROJ", "-q"], capture_output=True, text=True,
                         check=True).stdout.split()
    swap = {"+datum=NAD27": CLARKE_PROJ, "+datum=NAD83": GRS_PROJ}
    keep = [swap.get(f, f) for f in out if f not in ("+no_defs", "+type=crs") and not f.startswith("+towgs84")]
    return " ".join(f if not f.startswith("+units=") else "+units=m" for f in keep)


LONP, LATP = oblique_pole(-100, 40, -60, 50)

# name, record, PROJ definition (None: none has these formulas), central
# meridian, domain test, extra points on the domain's edges
CASES = [
    ("t01_mercator", f"Type=1 Lat0=20 Lon0=150 {WGS}", f"+proj=merc +lat_ts=20 +lon_0=150 {WGS_PROJ}", 150,
     lambda lon, lat: abs(lat) <= 89.5, [(150, 89.5), (-30.001, -89.5), (150, 0)]),
    ("t02_albers", f"Type=2 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 {CLARKE}",
     f"+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 {CLARKE_PROJ}", -96, everywhere, []),
    ("t03_miller", f"Type=3 Lon0=10 {SPHERE}", f"+proj=mill +lon_0=10 {SPHERE_PROJ}", 10, everywhere, []),
    ("t04_utm_zone1", f"Type=4 Lon0=-177 {WGS}", f"+proj=tmerc +lon_0=-177 +k=0.9996 +x_0=500000 {WGS_PROJ}", -177,
     lambda lon, lat: abs(lon + 177) < 45 and abs(lat) < 89.9,
     [(179.5, 10), (-177 + 44.999, 0), (-177 - 44.999, 60), (-177, 89.9)]),
    ("t05_lambert", f"Type=5 Lat0=50 Lon0=-154 Lat1=55 Lat2=65 {GRS}",
     f"+proj=lcc +lat_0=50 +lon_0=-154 +lat_1=55 +lat_2=65 {GRS_PROJ}", -154, lambda lon, lat: lat > -89,
     [(172.5, 52), (-154, -89)]),
    ("t06_stereographic", f"Type=6 Lat0=52 Lon0=5 K0=0.9999 {WGS}",
     f"+proj=stere +lat_0=52 +lon_0=5 +k_0=0.9999 {WGS_PROJ}", 5, lambda lon, lat: arc(52, 5, lat, lon) < 89.9,
     []),
    ("t07_orthographic", f"Type=7 Lat0=35 Lon0=20 {SPHERE}", f"+proj=ortho +lat_0=35 +lon_0=20 {SPHERE_PROJ}", 20,
     lambda lon, lat: arc(35, 20, lat, lon) < 89, []),
    ("t08_mollweide", f"Type=8 Lon0=-160 {SPHERE}", f"+proj=moll +lon_0=-160 {SPHERE_PROJ}", -160, everywhere,
     [(-160, 0), (20, 0), (-160, 1e-8)]),
    ("t09_state_plane_1927", "Type=9 Zone=21", epsg(26745), -118, lambda lon, lat: abs(lon + 118) < 3 and
     abs(lat - 34.5) < 2, []),
    ("t10_state_plane_1983", "Type=10 Zone=0", epsg(26929), -85.833333, lambda lon, lat: abs(lon + 85.833333) < 3
     and abs(lat - 32.5) < 3, []),
    ("t11_polyconic", f"Type=11 Lat0=30 Lon0=-96 {CLARKE}", f"+proj=poly +lat_0=30 +lon_0=-96 {CLARKE_PROJ}", -96,
     lambda lon, lat: abs(lon + 96) < 90 and abs(lat) < 89.9, [(-96, 0), (-6.001, 0)]),
    ("t12_hotine", "Type=12 Lat0=57 Lon1=-133.6666666666667 Alpha=-36.86989764583333 K0=0.9999 "
     f"bUseAlpha=1 bRotate=1 bUOffset=1 {CLARKE}",
     "+proj=omerc +lat_0=57 +lonc=-133.6666666666667 +alpha=-36.86989764583333 +gamma=-36.86989764583333 "
     f"+k=0.9999 {CLARKE_PROJ}", -133.6666666666667,
     lambda lon, lat: abs(lon + 133.6666666666667) < 15 and abs(lat - 57) < 15, []),
    ("t13_equidistant_cylindrical", f"Type=13 Lon0=-30 Lat1=30 {SPHERE}",
     f"+proj=eqc +lat_ts=30 +lon_0=-30 {SPHERE_PROJ}", -30, everywhere, []),
    ("t14_robinson", f"Type=14 {SPHERE}", f"+proj=robin {SPHERE_PROJ}", 0, everywhere, []),
    ("t15_van_der_grinten", f"Type=15 Lon0=40 {SPHERE}", f"+proj=vandg +lon_0=40 {SPHERE_PROJ}", 40,
     everywhere, [(40, 45), (40, 0)]),
    ("t16_cassini", f"Type=16 Lat0=40 Lon0=10 {SPHERE}", f"+proj=cass +lat_0=40 +lon_0=10 {SPHERE_PROJ}", 10,
     lambda lon, lat: arc(40, 10, lat, lon) < 89.9 and arc(0, 100, lat, lon) > 1 and arc(0, -80, lat, lon) > 1,
     []),
    ("t17_transverse_mercator", f"Type=17 Lat0=10 Lon0=9 K0=0.9996 {WGS}",
     f"+proj=tmerc +lat_0=10 +lon_0=9 +k=0.9996 {WGS_PROJ}", 9, lambda lon, lat: abs(lon - 9) < 45 and abs(lat) < 89.9,
     [(9, 89.9), (9, -89.9), (53.999, 0)]),
    ("t18_gauss_kruger", f"Type=18 Lon0=21 K0=1 {KRASSOVSKY}", f"+proj=tmerc +lon_0=21 +k=1 {KRASSOVSKY_PROJ}", 21,
     lambda lon, lat: abs(lon - 21) < 45 and abs(lat) < 89.9, []),
    ("t19_sinusoidal", f"Type=19 Lon0=-90 {WGS}", f"+proj=sinu +lon_0=-90 {WGS_PROJ}", -90,
     lambda lon, lat: abs(lat) < 89.999, []),
    ("t20_lambert_azimuthal", f"Type=20 Lon0=10 Lat1=52 {SPHERE}", f"+proj=laea +lat_0=52 +lon_0=10 {SPHERE_PROJ}",
     10, lambda lon, lat: arc(52, 10, lat, lon) < 179.9, []),
    ("t21_bonne", f"Type=21 Lon0=10 Lat1=40 {WGS}", f"+proj=bonne +lat_1=40 +lon_0=10 {WGS_PROJ}", 10,
     lambda lon, lat: abs(lon - 10) < 90 and abs(lat) < 89.9, []),
    ("t22_robinson_sterling", f"Type=22 Lon0=0 {SPHERE}", None, 0, everywhere, []),
    ("t23_eckert4", f"Type=23 Lon0=0 {SPHERE}", f"+proj=eck4 {SPHERE_PROJ}", 0, everywhere, []),
    ("t24_eckert6", f"Type=24 Lon0=100 {SPHERE}", f"+proj=eck6 +lon_0=100 {SPHERE_PROJ}", 100, everywhere, []),
    ("t25_oblique_mercator", f"Type=25 Lat1=40 Lon1=-100 Lat2=50 Lon2=-60 K0=1 Lon0=-80 {SPHERE}",
     f"+proj=ob_tran +o_proj=merc +o_lat_p={LATP!r} +lon_0={LONP + 180!r} +o_lon_p=90 +R=6370997", -80,
     lambda lon, lat: abs(lon + 80) < 45 and abs(lat - 45) < 40, []),
    ("t26_equidistant_conic", f"Type=26 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 {SPHERE}",
     f"+proj=eqdc +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 {SPHERE_PROJ}", -96, everywhere, []),
    ("t27_gnomonic", f"Type=27 Lon0=-40 Lat1=40 {SPHERE}", f"+proj=gnom +lat_0=40 +lon_0=-40 {SPHERE_PROJ}", -40,
     lambda lon, lat: arc(40, -40, lat, lon) < 60, []),
    ("t28_azimuthal_equidistant", f"Type=28 Lon0=100 Lat1=40 {SPHERE}",
     f"+proj=aeqd +lat_0=40 +lon_0=100 {SPHERE_PROJ}", 100, lambda lon, lat: 0.001 < arc(40, 100, lat, lon) < 170,
     []),
]


def sample(seed, lon0, inside, extra):
    """Poles, the antimeridian, the edges given, then points even in area."""
    rng = random.Random(seed)
    anti = lon0 + 180
    special = [(lon0, 90), (lon0, -90), (lon0 + 37, 89.999), (lon0 - 71, -89.999)]
    special += [(anti - 0.001, lat) for lat in (-60, -20, 0, 30, 75)]
    special += [(anti - 359.999, lat) for lat in (-45, 10, 50)]
    points = [p for p in special + list(extra) if inside(*p)]
    while len(points) < POINTS:
        lon = lon0 + rng.uniform(-180.0, 180.0)
        lat = math.degrees(math.asin(rng.uniform(-1.0, 1.0)))
        if inside(lon, lat):
            points.append((lon, lat))
    # Longitudes as a user writes them: within -180..180.
    return [((lon + 180.0) % 360.0 - 180.0 if lon > 180 or lon < -180 else lon, lat) for lon, lat in points]


def cct(proj, points):
    text = "".join(f"{lon:.9f} {lat:.9f}\n" for lon, lat in points)
    out = subprocess.run(["cct", "-d", "5", "-z", "0", "-t", "0"] + proj.split(), input=text,
                         capture_output=True, text=True, check=True).stdout.splitlines()
    rows = []
    for line in out:
        f = line.split()
        try:
            ok = len(f) >= 2 and all(abs(float(v)) < 1e15 for v in f[:2])
        except ValueError:
            ok = False
        rows.append(f"{f[0]} {f[1]}" if ok else "u u")
    assert len(rows) == len(points)
    return rows


def vandg_exact(proj, points):
    """Van der Grinten on the sphere to 40 digits (Snyder's forward formulas).

    PROJ's own forward loses digits near the equator, where the two terms of
    y nearly cancel: at 0.64 degrees south cct is 2.6 mm and cs2cs 1.2 mm from
    the exact value, so the goal is held against the exact one."""
    from mpmath import mp, mpf, asin, cos, sin, sqrt, pi, radians
    mp.dps = 40
    fields = dict(f[1:].split("=") for f in proj.split() if "=" in f)
    r, lon0 = mpf(fields["R"]), mpf(fields["lon_0"])
    rows = []
    for lon, lat in points:
        d = radians(((mpf(f"{lon:.9f}") - lon0 + 180) % 360) - 180)
        phi = radians(mpf(f"{lat:.9f}"))
        theta = asin(min(abs(2 * phi / pi), mpf(1)))
        if phi == 0:
            x, y = r * d, mpf(0)
        elif d == 0 or abs(phi) == pi / 2:
            x, y = mpf(0), pi * r * mp.tan(theta / 2)
        else:
            a = abs(pi / d - d / pi) / 2
            g = cos(theta) / (sin(theta) + cos(theta) - 1)
            p = g * (2 / sin(theta) - 1)
            q = a * a + g
            x = pi * r * (a * (g - p * p) + sqrt(a * a * (g - p * p) ** 2 - (p * p + a * a) * (g * g - p * p))) / (
                p * p + a * a)
            y = pi * r * (p * q - a * sqrt((a * a + 1) * (p * p + a * a) - q * q)) / (p * p + a * a)
        x = -abs(x) if d < 0 else abs(x)
        y = -abs(y) if phi < 0 else abs(y)
        rows.append(f"{float(x):.5f} {float(y):.5f}")
    return rows


def main():
    lines = []
    for seed, (name, record, proj, lon0, inside, extra) in enumerate(CASES):
        points = sample(seed, lon0, inside, extra)
        lines.append(f"case {name} {record}")
        lines.append(f"proj {proj or 'none'}")
        if not proj:
            values = ["- -"] * len(points)
        elif "+proj=vandg" in proj:
            values = vandg_exact(proj, points)
        else:
            values = cct(proj, points)
        lines += [f"p {lon:.9f} {lat:.9f} {xy}" for (lon, lat), xy in zip(points, values)]
    with open(os.path.join(HERE, "projection_goal.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(CASES)} cases of {POINTS} points")


if __name__ == "__main__":
    main()
