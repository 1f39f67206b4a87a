#!/usr/bin/env python3
"""Builds the state plane zone definitions from the EPSG definitions and the
reference coordinates the tests compare against.

Run by hand (needs proj-bin: projinfo and cct):
    common/geoxform/tests/data/make_state_plane.py
Writes common/geoxform/StatePlaneZones.inc (the library's zone table),
common/geoxform/tests/data/state_plane_reference.csv (each zone against its own
definition) and state_plane_epsg.csv (each zone against its EPSG definition).

Zones the library defines by rows of its own (Alaska 1, the Great Lakes
Survey zones, Guam, American Samoa, Alabama East and the other rows quoted in
HAND below) keep those values; zones whose EPSG code is not in the EPSG
dataset take the published NGS definitions from HAND as well.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIB = os.path.dirname(os.path.dirname(HERE))
FOOT = 1200.0 / 3937.0

# zone: (name, usgs, epsg27, epsg83)
ZONES = [l.split("|") for l in """\
Alabama East|101|26729|26929
Alabama West|102|26730|26930
Alaska 1|5001|26731|26931
Alaska 2|5002|26732|26932
Alaska 3|5003|26733|26933
Alaska 4|5004|26734|26934
Alaska 5|5005|26735|26935
Alaska 6|5006|26736|26936
Alaska 7|5007|26737|26937
Alaska 8|5008|26738|26938
Alaska 9|5009|26739|26939
Alaska 10|5010|26740|26940
Arizona East|201|26748|26948
Arizona Central|202|26749|26949
Arizona West|203|26750|26950
Arkansas North|301|26751|26951
Arkansas South|302|26752|26952
California I|401|26741|26941
California II|402|26742|26942
California III|403|26743|26943
California IV|404|26744|26944
California V|405|26745|26945
California VI|406|26746|26946
California VII|407|26747|0
Colorado North|501|26753|26953
Colorado Central|502|26754|26954
Colorado South|503|26755|26955
Connecticut|600|26756|26956
Deleware|700|26757|26957
Florida North|903|26760|26960
Florida East|901|26758|26958
Florida West|902|26759|26959
Georgia East|1001|26766|26966
Georgia West|1002|26767|26967
Guam Island|5400|0|0
Hawaii 1|5101|26761|26961
Hawaii 2|5102|26762|26962
Hawaii 3|5103|26763|26963
Hawaii 4|5104|26764|26964
Hawaii 5|5105|26765|26965
Idaho East|1101|26768|26968
Idaho Central|1102|26769|26969
Idaho West|1103|26770|26970
Illinois East|1201|26771|26971
Illinois West|1202|26772|26972
Indiana East|1301|26773|26973
Indiana West|1302|26774|26974
Iowa North|1401|26775|26975
Iowa South|1402|26776|26976
Kansas North|1501|26777|26977
Kansas South|1502|26778|26978
Kentucky North|1601|26779|26979
Kentucky South|1602|26780|26980
Louisiana North|1701|26781|26981
Louisiana South|1702|26782|26982
Louisiana Offshore|1703|0|0
Maine East|1801|26783|26983
Maine West|1802|26784|26984
Maryland|1900|26785|26985
Massachusetts Mainland|2001|26786|26986
Massachusetts Island|2002|26787|26987
Michigan East (old)|2101|26801|0
Michigan Central (old)|2102|26802|0
Michigan West (old)|2103|26803|0
Michigan North|2111|26788|26988
Michigan Central|2112|26789|26989
Michigan South|2113|26790|26990
Minnesota North|2201|26791|26991
Minnesota Central|2202|26792|26992
Minnesota South|2203|26793|26993
Missippippi East|2301|26794|26994
Missippippi West|2302|26795|26995
Missouri East|2401|26796|26996
Missouri Central|2402|26797|26997
Missouri West|2403|26798|26998
Montana|2500|0|32100
Montana North|2501|32001|0
Montana Central|2502|32002|0
Montana South|2503|32003|0
Nebraska|2600|0|32104
Nebraska North|2601|32005|0
Nebraska South|2602|32006|0
Nevada East|2701|32007|32107
Nevada Central|2702|32008|32108
Nevada West|2703|32009|32109
New Hampshire|2800|32010|32110
New Jersey|2900|32011|32111
New Mexico East|3001|32012|32112
New Mexico Central|3002|32013|32113
New Mexico West|3003|32014|32114
New York East|3101|32015|32115
New York Central|3102|32016|32116
New York West|3103|32017|32117
New York Long Island|3104|32018|32118
North Carolina|3200|32019|32119
North Dakota North|3301|32020|32120
North Dakota South|3302|32021|32121
Ohio North|3401|32022|32122
Ohio South|3402|32023|32123
Oklahoma North|3501|32024|32124
Oklahoma South|3502|32025|32125
Oregon North|3601|32026|32126
Oregon South|3602|32027|32127
Pennsylvania North|3701|32028|32128
Pennsylvania South|3702|32029|32129
Puerto Rico and Virgin Islands (1983)|5200|0|32161
Puerto Rico and Virgin Islands (1927)|5201|32059|0
Virgin Islands St. Croix (1927)|5202|32060|0
Rhode Island|3800|32030|32130
American Samoa|5300|0|0
South Carolina|3900|0|32133
South Carolina North|3901|32031|0
South Carolina South|3902|32033|0
South Dakota North|4001|32034|32134
South Dakota South|4002|32035|32135
Tennessee|4100|32036|32136
Texas North|4201|32037|32137
Texas North Central|4202|32038|32138
Texas Central|4203|32039|32139
Texas South Central|4204|32040|32140
Texas South|4205|32041|32141
Utah North|4301|32042|32142
Utah Central|4302|32043|32143
Utah South|4303|32044|32144
Vermont|4400|32045|32145
Virginia North|4501|32046|32146
Virginia South|4502|32047|32147
Washington North|4601|32048|32148
Washington South|4602|32049|32149
West Virginia North|4701|32050|32150
West Virginia South|4702|32051|32151
Wisconsin North|4801|32052|32152
Wisconsin Central|4802|32053|32153
Wisconsin South|4803|32054|32154
Wyoming East|4901|32055|32155
Wyoming East Central|4902|32056|32156
Wyoming West Central|4903|32057|32157
Wyoming West|4904|32058|32158
Great Lakes Survey 1|0|0|0
Great Lakes Survey 2|0|0|0
Great Lakes Survey 3|0|0|0
Great Lakes Survey 4|0|0|0""".splitlines()]

NOT_DEFINED_27 = {75, 79, 105, 110}
NOT_DEFINED_83 = {23, 34, 61, 62, 63, 76, 77, 78, 80, 81, 106, 107, 109, 111, 112}

# Definitions of the library's own, or published ones missing from the EPSG
# dataset: (datum, zone) -> row. Types: 4 transverse Mercator, 5 Lambert,
# 12 Hotine, 11 polyconic. Lengths in metres.
def lam(lon0, lat0, lat1, lat2, x, y=0.0, ell=15):
    return dict(type=5, ell=ell, lon0=lon0, lat0=lat0, lat1=lat1, lat2=lat2, k0=0.0, x=x, y=y)

def hot(lat0, lon1, alpha, lat1, x, y, flags, k0=0.9999, ell=15):
    return dict(type=12, ell=ell, lat0=lat0, lon1=lon1, alpha=alpha, lat1=lat1, k0=k0, x=x, y=y, flags=flags)

GREAT_LAKES = {
    138: hot("55d40", "78", None, "44", -3950000, -5000000, "kRotate | kUOffset"),
    139: hot("350d37", "82d30", None, "43", 1200000, -3500000, "kRotate | kUOffset"),
    140: hot("15", "87", None, "44", -1000000, -4300000, "kRotate | kUOffset"),
    141: hot("285d41", "88d50", None, "47d12", 9000000, -1600000, "kRotate | kUOffset"),
}
HAND = {
    (27, 0): dict(type=4, ell=15, lon0="-85d50'", lat0="30d30'", k0=0.99996, x=152400.3048006096, y=0),
    (83, 0): dict(type=4, ell=3, lon0="-85D50", lat0="30D30", k0=0.99996, x=200000, y=0),
    (27, 2): hot("57", "-133d40'", "-36d52'11.6315", None, 818585.5672270928, 575219.2451072643,
                 "kUseAlpha | kRotate | kUOffset"),
    (83, 2): hot("57", "-133d40", "-36d52'11.6315", None, 818676.7344011232, 575097.6888751927,
                 "kUseAlpha | kRotate | kUOffset", ell=3),
    (27, 11): lam("-176", "51", "53d50'", "51d50'", 914401.8288036576),
    (83, 17): lam("-122", "39D20", "41D40", "40", 2000000, 500000, ell=3),
    (27, 34): dict(type=11, ell=15, lon0="144d44'55.50254", lat0="13d28'20.87887", k0=0.0, x=50000, y=50000),
    (27, 64): lam("-87", "44d47", "47d5", "45d29", 609601.2192024384, ell=42),
    # Published NAD27 definitions that the EPSG dataset does not hold.
    (27, 65): lam("-84d20", "43d19", "45d42", "44d11", 2000000 * FOOT, ell=42),
    (27, 66): lam("-84d20", "41d30", "43d40", "42d06", 2000000 * FOOT, ell=42),
    (27, 106): lam("-66d26", "17d50", "18d26", "18d02", 500000 * FOOT),
    (27, 107): lam("-66d26", "17d50", "18d26", "18d02", 500000 * FOOT, 100000 * FOOT),
    (27, 109): lam("-170", "-14d16", "-14d16", "-14d16", 152400.3048006096, 95169.31165862332),
}
for z, row in GREAT_LAKES.items():
    HAND[(27, z)] = row
    HAND[(83, z)] = row
# Louisiana Offshore has no code in the zone table; its EPSG definitions are these.
EXTRA_CODES = {(27, 55): 32099, (83, 55): 32199}
# The 1927 Hawaii zones are defined on the Old Hawaiian datum under these codes.
EXTRA_CODES.update({(27, 35 + i): 3561 + i for i in range(5)})
# The zone table's Kentucky North code names a withdrawn definition whose two
# standard parallels are one and the same; the zone is the one of this code.
EXTRA_CODES[(83, 51)] = 2205


def dms(deg):
    sign = "-" if deg < 0 else ""
    total = round(abs(deg) * 3600.0, 5)
    d = int(total // 3600)
    rest = total - d * 3600
    m = int(rest // 60)
    s = round(rest - m * 60, 5)
    if s >= 60:
        s -= 60
        m += 1
    if m >= 60:
        m -= 60
        d += 1
    text = f"{sign}{d}d{m}'"
    if s:
        text += f"{s:.5f}".rstrip("0").rstrip(".") + '"'
    return text


def exact_scale(k):
    if k == 1.0:
        return 1.0
    n = 1.0 / (1.0 - k)
    rn = round(n)
    return 1.0 - 1.0 / rn if abs(n - rn) < 0.5 and abs(1.0 - 1.0 / rn - k) < 5e-9 else k


def from_epsg(code, datum):
    out = subprocess.run(["projinfo", f"EPSG:{code}", "-o", "PROJJSON", "-q"], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip().startswith("{"):
        return None
    conv = json.loads(out.stdout)["conversion"]
    par = {}
    for p in conv["parameters"]:
        v = p["value"]
        unit = p.get("unit")
        if isinstance(unit, dict) and unit.get("type") == "LinearUnit":
            v = v * FOOT if "US survey foot" in unit["name"] else v * unit["conversion_factor"]
        par[p["id"]["code"]] = v
    method = conv["method"]["id"]["code"]
    ell = 3 if datum == 83 else 15
    if method == 9807:  # transverse Mercator
        return dict(type=4, ell=ell, lon0=dms(par[8802]), lat0=dms(par[8801]), k0=exact_scale(par[8805]),
                    x=par[8806], y=par[8807])
    if method == 9802:  # Lambert conic conformal (2SP)
        a, b = par[8823], par[8824]
        return dict(type=5, ell=ell, lon0=dms(par[8822]), lat0=dms(par[8821]), lat1=dms(max(a, b)),
                    lat2=dms(min(a, b)), k0=0.0, x=par[8826], y=par[8827])
    raise SystemExit(f"EPSG:{code}: method {method} not handled")


def build(datum):
    rows = {}
    missing = []
    for zone, (name, usgs, e27, e83) in enumerate(ZONES):
        if zone in (NOT_DEFINED_27 if datum == 27 else NOT_DEFINED_83):
            continue
        if (datum, zone) in HAND:
            rows[zone] = dict(HAND[(datum, zone)], source="own")
            continue
        code = EXTRA_CODES.get((datum, zone)) or int(e27 if datum == 27 else e83)
        row = from_epsg(code, datum) if code else None
        if row is None:
            missing.append(f"zone {zone} {name} ({datum}): EPSG:{code}")
            continue
        row["source"] = f"EPSG:{code}"
        if zone in (64, 65, 66, 61, 62, 63) and datum == 27:
            row["ell"] = 42
        rows[zone] = row
    if missing:
        raise SystemExit("no definition for\n" + "\n".join(missing))
    return rows


def cstr(v):
    return "nullptr" if v is None else '"' + v.replace('"', '\\"') + '"'


def emit(rows, name, out):
    out.write(f"const ZoneDefinition {name}[] = {{\n")
    for zone, r in sorted(rows.items()):
        flags = r.get("flags", "0")
        out.write(f"    {{{zone}, {r['type']}, {r['ell']}, {cstr(r.get('lon0'))}, {cstr(r.get('lat0'))}, "
                  f"{cstr(r.get('lat1'))}, {cstr(r.get('lat2'))}, {cstr(r.get('lon1'))}, {cstr(r.get('alpha'))}, "
                  f"{r['k0']!r}, {r['x']!r}, {r['y']!r}, {flags}}}, // {r['source']}\n")
    out.write("};\n\n")


ELLIPSOIDS = {15: "+a=6378206.4 +rf=294.9786982", 3: "+a=6378137 +rf=298.257222101",
              42: "+a=6378450.047 +rf=294.9786982"}


def parse(text):
    # degree texts of the table: [-]D[dD][M['][S["]]]
    t = text.replace("D", "d").replace('"', "")
    neg = t.startswith("-")
    t = t.lstrip("-")
    d, _, rest = t.partition("d")
    m, _, s = rest.partition("'")
    v = float(d) + (float(m) / 60 if m else 0) + (float(s) / 3600 if s else 0)
    return -v if neg else v


def reference(datum, zone, r):
    if r["type"] not in (4, 5, 11):
        return None
    lon0, lat0 = parse(r["lon0"]), parse(r["lat0"])
    ell = ELLIPSOIDS[r["ell"]]
    if r["type"] == 4:
        proj = f"+proj=tmerc +approx +lat_0={lat0!r} +lon_0={lon0!r} +k={r['k0']!r}"
        lon, lat = lon0 + 0.7, lat0 + 1.3
    elif r["type"] == 5:
        lat1, lat2 = parse(r["lat1"]), parse(r["lat2"])
        if lat1 == lat2:
            return None
        proj = f"+proj=lcc +lat_0={lat0!r} +lon_0={lon0!r} +lat_1={lat1!r} +lat_2={lat2!r}"
        lon, lat = lon0 + 0.9, (lat1 + lat2) / 2
    else:
        proj = f"+proj=poly +lat_0={lat0!r} +lon_0={lon0!r}"
        lon, lat = lon0 + 0.2, lat0 + 0.1
    proj += f" +x_0={r['x']!r} +y_0={r['y']!r} {ell}"
    out = subprocess.run(["cct", "-d", "6", "-z", "0", "-t", "0"] + proj.split(), input=f"{lon!r} {lat!r}\n",
                         capture_output=True, text=True, check=True).stdout.split()
    POINTS[(datum, zone)] = (lon, lat)
    return f"{datum},{zone},{lon!r},{lat!r},{out[0]},{out[1]}"


def epsg_code(datum, zone):
    e27, e83 = ZONES[zone][2], ZONES[zone][3]
    return EXTRA_CODES.get((datum, zone)) or int(e27 if datum == 27 else e83)


def epsg_reference(datum, zone, r):
    """The zone's point of reference() projected by its EPSG definition, in the
    definition's own unit and, for the metre zones, in US survey feet too.

    Rows: datum,zone,usgs,lon,lat,unit,x,y with unit m or us-ft. The definition is
    applied to longitude and latitude on its own ellipsoid (no datum shift).
    Zones whose false origin is the library's own (Alaska 1) are left out."""
    code = epsg_code(datum, zone)
    if not code or r["source"] == "own" and r["type"] == 12:
        return []
    out = subprocess.run(["projinfo", f"EPSG:{code}", "-o", "PROJ", "-q"], capture_output=True, text=True)
    if out.returncode != 0:
        return []
    proj = [f for f in out.stdout.split() if f not in ("+no_defs", "+type=crs") and not f.startswith("+towgs84")]
    proj = [{"+datum=NAD27": "+ellps=clrk66", "+datum=NAD83": "+ellps=GRS80"}.get(f, f) for f in proj]
    unit = next(f[7:] for f in proj if f.startswith("+units="))
    units = [unit] + (["us-ft"] if unit == "m" else [])
    point = POINTS.get((datum, zone))
    if point is None:
        return []
    lon, lat = point
    rows = []
    for u in units:
        definition = [f if not f.startswith("+units=") else f"+units={u}" for f in proj]
        xy = subprocess.run(["cct", "-d", "6", "-z", "0", "-t", "0"] + definition, input=f"{lon!r} {lat!r}\n",
                            capture_output=True, text=True, check=True).stdout.split()
        rows.append(f"{datum},{zone},{ZONES[zone][1]},{lon!r},{lat!r},{u},{xy[0]},{xy[1]}")
    return rows


POINTS = {}


def main():
    r27, r83 = build(27), build(83)
    with open(os.path.join(LIB, "StatePlaneZones.inc"), "w") as out:
        out.write("// Generated by tests/data/make_state_plane.py from the EPSG definitions; do not edit.\n"
                  "// zone, type, ellipsoid, Lon0, Lat0, Lat1, Lat2, Lon1, Alpha, K0, xOrg, yOrg, flags\n\n")
        emit(r27, "kZones1927", out)
        emit(r83, "kZones1983", out)
    lines = ["datum,zone,lon,lat,x,y"]
    for datum, rows in ((27, r27), (83, r83)):
        for zone, r in sorted(rows.items()):
            line = reference(datum, zone, r)
            if line:
                lines.append(line)
    with open(os.path.join(HERE, "state_plane_reference.csv"), "w") as out:
        out.write("\n".join(lines) + "\n")
    epsg = ["datum,zone,usgs,lon,lat,unit,x,y"]
    for datum, rows in ((27, r27), (83, r83)):
        for zone, r in sorted(rows.items()):
            epsg += epsg_reference(datum, zone, r)
    with open(os.path.join(HERE, "state_plane_epsg.csv"), "w") as out:
        out.write("\n".join(epsg) + "\n")
    print(f"{len(r27)} zones of 1927, {len(r83)} of 1983, {len(lines) - 1} reference points")


if __name__ == "__main__":
    sys.exit(main())
