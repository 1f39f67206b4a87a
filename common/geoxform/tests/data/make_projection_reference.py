#!/usr/bin/env python3
"""Forward references for every projection type, computed by PROJ's cct.

Run by hand (needs proj-bin):  common/geoxform/tests/data/make_projection_reference.py
Writes projection_reference.txt beside this script:
    case <name> <record fields as Key=value ...>
    pt <lon> <lat> <x> <y>        (x y "unplottable" where PROJ has no image)
    from <lon> <lat>              (optional, after the case line: x and y are measured
                                   from this point's image, where PROJ puts the origin
                                   elsewhere than the formulas here)
The record fields read like the hvhost project parameters; x and y are metres
before false origin and scale (no false origin is used here).
"""
import math
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SPHERE = "Ellipsoid=48"          # 6370997 m sphere
SPHERE_PROJ = "+R=6370997"
WGS = "Ellipsoid=47"
WGS_PROJ = "+a=6378137 +rf=298.257223563"
CLARKE = "Ellipsoid=15"
CLARKE_PROJ = "+a=6378206.4 +rf=294.9786982"

WORLD = [(-150, -60), (-100, 10), (-20, 35), (0, 0), (30, -15), (75, 50), (120, 80), (179, -5)]
CONUS = [(-120, 30), (-100, 40), (-80, 25), (-75, 35), (-96, 23), (-70, 50)]


def around(lon0, lat0, dlon, dlat):
    return [(lon0 + a * dlon, lat0 + b * dlat) for a, b in
            ((0.1, 0.1), (1, 0.5), (-1, -0.5), (0.5, 1), (-0.3, -1), (1, 1), (-1, 1))]


CASES = [
    # name, record, PROJ definition, points
    ("mercator_sphere", f"Type=1 {SPHERE}", f"+proj=merc {SPHERE_PROJ}", WORLD[:6] + [(0, 89)]),
    ("mercator_wgs84_ts", f"Type=1 Lat0=30 Lon0=-60 {WGS}", f"+proj=merc +lat_ts=30 +lon_0=-60 {WGS_PROJ}",
     WORLD[:6] + [(0, 85)]),
    ("albers_sphere", f"Type=2 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 {SPHERE}",
     f"+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 {SPHERE_PROJ}", CONUS),
    ("albers_clarke", f"Type=2 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 {CLARKE}",
     f"+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 {CLARKE_PROJ}", CONUS + [(-96, 90), (-96, -90)]),
    ("albers_south", f"Type=2 Lat0=-32 Lon0=132 Lat1=-18 Lat2=-36 {WGS}",
     f"+proj=aea +lat_0=-32 +lon_0=132 +lat_1=-18 +lat_2=-36 {WGS_PROJ}", around(132, -25, 10, 8)),
    ("miller_sphere", f"Type=3 Lon0=10 {SPHERE}", f"+proj=mill +lon_0=10 {SPHERE_PROJ}", WORLD + [(10, 90)]),
    ("lambert_sphere", f"Type=5 Lat0=23 Lon0=-96 Lat1=33 Lat2=45 {SPHERE}",
     f"+proj=lcc +lat_0=23 +lon_0=-96 +lat_1=33 +lat_2=45 {SPHERE_PROJ}", CONUS + [(-96, 90)]),
    ("lambert_wgs84", f"Type=5 Lat0=23 Lon0=-96 Lat1=33 Lat2=45 {WGS}",
     f"+proj=lcc +lat_0=23 +lon_0=-96 +lat_1=33 +lat_2=45 {WGS_PROJ}", CONUS + [(-96, 90)]),
    ("lambert_south", f"Type=5 Lat0=-30 Lon0=25 Lat1=-20 Lat2=-40 {WGS}",
     f"+proj=lcc +lat_0=-30 +lon_0=25 +lat_1=-20 +lat_2=-40 {WGS_PROJ}", around(25, -30, 8, 8)),
    ("stereo_sphere_oblique", f"Type=6 Lat0=40 Lon0=-100 K0=0.994 {SPHERE}",
     f"+proj=stere +lat_0=40 +lon_0=-100 +k_0=0.994 {SPHERE_PROJ}", around(-100, 40, 30, 20)),
    ("stereo_wgs84_oblique", f"Type=6 Lat0=52 Lon0=5 K0=0.9999 {WGS}",
     f"+proj=stere +lat_0=52 +lon_0=5 +k_0=0.9999 {WGS_PROJ}", around(5, 52, 10, 8)),
    ("stereo_wgs84_north", f"Type=6 Lat0=90 Lon0=-45 K0=0.994 {WGS}",
     f"+proj=stere +lat_0=90 +lon_0=-45 +k_0=0.994 {WGS_PROJ}", [(-45, 60), (0, 75), (100, 85), (-170, 50)]),
    ("stereo_wgs84_south", f"Type=6 Lat0=-90 Lon0=0 K0=1 {WGS}",
     f"+proj=stere +lat_0=-90 +lon_0=0 +k_0=1 {WGS_PROJ}", [(0, -60), (45, -75), (100, -85), (-170, -50)]),
    ("ortho_sphere", f"Type=7 Lat0=35 Lon0=20 {SPHERE}", f"+proj=ortho +lat_0=35 +lon_0=20 {SPHERE_PROJ}",
     around(20, 35, 40, 25)),
    ("mollweide_sphere", f"Type=8 Lon0=0 {SPHERE}", f"+proj=moll {SPHERE_PROJ}", WORLD[:3] + WORLD[4:] + [(60, 90)]),
    ("polyconic_sphere", f"Type=11 Lat0=30 Lon0=-96 {SPHERE}", f"+proj=poly +lat_0=30 +lon_0=-96 {SPHERE_PROJ}",
     CONUS + [(-90, 0)]),
    ("polyconic_clarke", f"Type=11 Lat0=30 Lon0=-96 {CLARKE}", f"+proj=poly +lat_0=30 +lon_0=-96 {CLARKE_PROJ}",
     CONUS + [(-90, 0)]),
    ("equicyl_sphere", f"Type=13 Lon0=-30 Lat1=30 {SPHERE}", f"+proj=eqc +lat_ts=30 +lon_0=-30 {SPHERE_PROJ}",
     WORLD + [(-30, 90)]),
    ("robinson_sphere", f"Type=14 {SPHERE}", f"+proj=robin {SPHERE_PROJ}", WORLD + [(180, 90), (-45, -90)]),
    ("vandergrinten_sphere", f"Type=15 Lon0=0 {SPHERE}", f"+proj=vandg {SPHERE_PROJ}", WORLD + [(0, 45)]),
    ("cassini_sphere", f"Type=16 Lat0=40 Lon0=10 {SPHERE}", f"+proj=cass +lat_0=40 +lon_0=10 {SPHERE_PROJ}",
     around(10, 40, 20, 20)),
    ("tmerc_wgs84", f"Type=17 Lat0=0 Lon0=9 K0=0.9996 {WGS}", f"+proj=tmerc +lon_0=9 +k=0.9996 {WGS_PROJ}",
     around(9, 45, 5.5, 20) + [(9, 90), (9, -90)]),
    ("tmerc_sphere", f"Type=17 Lat0=10 Lon0=-60 K0=1 {SPHERE}",
     f"+proj=tmerc +lat_0=10 +lon_0=-60 +k=1 {SPHERE_PROJ}", around(-60, 10, 20, 30)),
    ("gausskruger_krassovsky", "Type=18 Lat0=0 Lon0=21 K0=1 Ellipsoid=35",
     "+proj=tmerc +lon_0=21 +k=1 +a=6378245 +rf=298.3", around(21, 50, 3, 10)),
    ("utm_zone32_north", f"Type=4 Lon0=9 {WGS}", f"+proj=tmerc +lon_0=9 +k=0.9996 {WGS_PROJ}",
     [(9 + dl, lat) for dl in (-6, -3.2, 0, 2.7, 6) for lat in (0.5, 30, 55, 80)]),
    ("utm_zone19_south", f"Type=4 Lon0=-69 bSouth=1 {WGS}",
     f"+proj=tmerc +lon_0=-69 +k=0.9996 {WGS_PROJ}",
     [(-69 + dl, lat) for dl in (-6, -1.5, 0, 4, 6) for lat in (-0.5, -23, -51, -79)]),
    ("sinusoidal_sphere", f"Type=19 Lon0=0 {SPHERE}", f"+proj=sinu {SPHERE_PROJ}", WORLD + [(30, 90)]),
    ("sinusoidal_wgs84", f"Type=19 Lon0=-90 {WGS}", f"+proj=sinu +lon_0=-90 {WGS_PROJ}", WORLD),
    ("laea_sphere_oblique", f"Type=20 Lon0=10 Lat1=52 {SPHERE}", f"+proj=laea +lat_0=52 +lon_0=10 {SPHERE_PROJ}",
     around(10, 52, 40, 30) + [(-170, -52)]),
    ("laea_sphere_north", f"Type=20 Lon0=0 Lat1=90 {SPHERE}", f"+proj=laea +lat_0=90 {SPHERE_PROJ}",
     [(0, 0), (90, 45), (-135, 70), (10, -60)]),
    ("laea_sphere_equator", f"Type=20 Lon0=0 Lat1=0 {SPHERE}", f"+proj=laea +lat_0=0 {SPHERE_PROJ}",
     [(10, 10), (-120, 40), (80, -70)]),
    ("bonne_sphere", f"Type=21 Lon0=0 Lat1=45 {SPHERE}", f"+proj=bonne +lat_1=45 {SPHERE_PROJ}", WORLD[:7]),
    ("bonne_wgs84", f"Type=21 Lon0=10 Lat1=40 {WGS}", f"+proj=bonne +lat_1=40 +lon_0=10 {WGS_PROJ}", WORLD[:7]),
    ("eckert4_sphere", f"Type=23 Lon0=0 {SPHERE}", f"+proj=eck4 {SPHERE_PROJ}", WORLD + [(20, 90)]),
    ("eckert6_sphere", f"Type=24 Lon0=0 {SPHERE}", f"+proj=eck6 {SPHERE_PROJ}", WORLD + [(20, 90)]),
    ("equidistant_conic_sphere", f"Type=26 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 {SPHERE}",
     f"+proj=eqdc +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 {SPHERE_PROJ}", CONUS),
    ("gnomonic_sphere_oblique", f"Type=27 Lon0=-40 Lat1=40 {SPHERE}", f"+proj=gnom +lat_0=40 +lon_0=-40 {SPHERE_PROJ}",
     around(-40, 40, 30, 20)),
    ("gnomonic_sphere_north", f"Type=27 Lon0=0 Lat1=90 {SPHERE}", f"+proj=gnom +lat_0=90 {SPHERE_PROJ}",
     [(0, 60), (120, 45), (-60, 80)]),
    ("aeqd_sphere_oblique", f"Type=28 Lon0=100 Lat1=40 {SPHERE}", f"+proj=aeqd +lat_0=40 +lon_0=100 {SPHERE_PROJ}",
     around(100, 40, 60, 30)),
    ("aeqd_sphere_north", f"Type=28 Lon0=0 Lat1=90 {SPHERE}", f"+proj=aeqd +lat_0=90 {SPHERE_PROJ}",
     [(0, 0), (90, 45), (-150, -60)]),
    ("hotine_azimuth_clarke", f"Type=12 Lat0=57 Lon1=-133.6666666666667 Alpha=-36.86989764583333 K0=0.9999 "
     f"bUseAlpha=1 bRotate=1 bUOffset=1 {CLARKE}",
     f"+proj=omerc +lat_0=57 +lonc=-133.6666666666667 +alpha=-36.86989764583333 +gamma=-36.86989764583333 "
     f"+k=0.9999 {CLARKE_PROJ}", around(-133.6666666666667, 57, 4, 3)),
    # The two-point form: the central line through (Lon1, Lat1) and (Lon2, Lat2), always
    # rotated to the map's axes. omerc puts this form's origin at the centre of the line
    # whatever no_uoff says, the formulas here at the natural origin, so these two cases
    # are measured from the image of a point (FROM below).
    ("hotine_two_point_clarke", f"Type=12 Lat0=45 Lat1=40 Lon1=-100 Lat2=50 Lon2=-88 K0=0.9996 {CLARKE}",
     f"+proj=omerc +lat_0=45 +lat_1=40 +lon_1=-100 +lat_2=50 +lon_2=-88 +k=0.9996 +no_uoff {CLARKE_PROJ}",
     around(-94, 45, 5, 4)),
    ("hotine_two_point_wgs84_south", f"Type=12 Lat0=-30 Lat1=-25 Lon1=20 Lat2=-35 Lon2=30 K0=1 {WGS}",
     f"+proj=omerc +lat_0=-30 +lat_1=-25 +lon_1=20 +lat_2=-35 +lon_2=30 +k=1 +no_uoff {WGS_PROJ}",
     around(25, -30, 5, 4)),
]


# Cases whose coordinates are measured from the image of a point.
FROM = {"hotine_two_point_clarke": (-94, 45), "hotine_two_point_wgs84_south": (25, -30)}


def oblique_pole(lon1, lat1, lon2, lat2):
    """The pole of the great circle through two points, from their unit vectors.

    Of the two poles the one to the right of the way from the first point to the
    second is taken, and the frame's longitudes start a quarter turn east of it:
    the spherical oblique Mercator's own frame. PROJ's ob_tran puts a pole at
    (lon_0 - 180, o_lat_p) and, with o_lon_p = 90, starts its longitudes there.
    """
    def vector(lon, lat):
        lo, la = math.radians(lon), math.radians(lat)
        return (math.cos(la) * math.cos(lo), math.cos(la) * math.sin(lo), math.sin(la))

    a, b = vector(lon1, lat1), vector(lon2, lat2)
    n = (b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0])
    length = math.sqrt(sum(c * c for c in n))
    n = tuple(c / length for c in n)
    return math.degrees(math.atan2(n[1], n[0])), math.degrees(math.asin(n[2]))


def spherical_oblique(name, lon1, lat1, lon2, lat2, k0, points):
    lonp, latp = oblique_pole(lon1, lat1, lon2, lat2)
    record = f"Type=25 Lat1={lat1!r} Lon1={lon1!r} Lat2={lat2!r} Lon2={lon2!r} K0={k0!r} {SPHERE}"
    proj = (f"+proj=ob_tran +o_proj=merc +o_lat_p={latp!r} +lon_0={lonp + 180!r} +o_lon_p=90 "
            f"+R={6370997 * k0!r}")
    return (name, record, proj, points)


CASES += [
    spherical_oblique("oblique_mercator_sphere", -100, 40, -60, 50, 1,
                      [(-100, 40), (-60, 50), (-80, 45), (-90, 30), (-70, 60), (-110, 35), (-75, 42)]),
    spherical_oblique("oblique_mercator_sphere_south", 140, -20, 170, -45, 0.9996,
                      [(140, -20), (170, -45), (150, -30), (160, -25), (145, -40), (165, -35)]),
]


def cct(proj, points):
    text = "".join(f"{lon!r} {lat!r}\n" for lon, lat in points)
    out = subprocess.run(["cct", "-d", "6", "-z", "0", "-t", "0"] + proj.split(), input=text,
                         capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        fields = line.split()
        try:
            x, y = fields[0], fields[1]
            ok = all(abs(float(v)) < 1e30 for v in (x, y))
        except (ValueError, IndexError):
            ok = False  # cct reports a point it cannot convert in place of its values
        rows.append((x, y) if ok else None)
    return rows


def main():
    lines = []
    for name, record, proj, points in CASES:
        # Keep to the map's own sheet: PROJ folds longitudes beyond 180 degrees
        # from the centre, the formulas here take them as they come.
        lon0 = next((float(f[5:]) for f in record.split() if f.startswith("Lon0=")), 0.0)
        points = [(lon, lat) for lon, lat in points if abs(lon - lon0) < 180]
        lines.append(f"case {name} {record}")
        origin = (0.0, 0.0)
        if name in FROM:
            lon, lat = FROM[name]
            lines.append(f"from {lon!r} {lat!r}")
            origin = tuple(float(v) for v in cct(proj, [FROM[name]])[0])
        for (lon, lat), xy in zip(points, cct(proj, points)):
            if xy is None:
                value = "unplottable unplottable"
            elif name in FROM:
                value = f"{float(xy[0]) - origin[0]:.6f} {float(xy[1]) - origin[1]:.6f}"
            else:
                value = f"{xy[0]} {xy[1]}"
            lines.append(f"pt {lon!r} {lat!r} {value}")
    with open(os.path.join(HERE, "projection_reference.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(CASES)} cases")


if __name__ == "__main__":
    main()
