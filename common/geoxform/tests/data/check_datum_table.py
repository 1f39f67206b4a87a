#!/usr/bin/python3
"""Cross-check the built-in datum table against the EPSG dataset shipped with PROJ.

For every row of common/geoxform/datum/DatumTable.inc this finds the EPSG
transformations to WGS 84 whose source datum is the row's datum, and reports
whether one of them carries the row's parameters.  EPSG rotations of
coordinate-frame transformations (method 9607) are negated before comparing,
since the table holds position-vector rotations.

Run:  /usr/bin/python3 check_datum_table.py [-v] [path/to/proj.db] > datum_table_check.txt
-v also lists the candidates of rows that match none.
Output columns: key | name | our dX dY dZ [rX rY rZ ppm] | EPSG code values (area; version) |
verdict [the source the table records]
  agree          an EPSG transformation for the row's datum and area has these values
  no EPSG match  EPSG holds no transformation with these values for this datum and area
                 (rows marked "kept as given" are the values this system has always
                 shipped, which stay as they are)
  identity       the row is WGS 84 itself
"""
import os
import re
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "datum", "DatumTable.inc")
WGS84 = "4326"
COORDINATE_FRAME = "9607"

# Our datum names (by leading text) to the EPSG datum codes they denote.
# Order matters: the first pattern that matches the row name wins.
DATUM_OF_NAME = [
    (r"^North American Datum 1983", ["6269"]),
    (r"^North American Datum 1927|^NAD 1927", ["6267"]),
    (r"^World Geodetic System 1972", ["6322"]),
    (r"^European 1950|^European Datum 1950", ["6230"]),
    (r"^Eur\. 1979", ["6668"]),
    (r"^South American 1969|^So\. Amer\. 1969", ["6618", "6291"]),
    (r"^Tokyo", ["6301"]),
    (r"^Adindan", ["6201"]),
    (r"^Afgooye", ["6205"]),
    (r"^Ain El Abd", ["6204"]),
    (r"^Anna 1 Astro", ["6708"]),
    (r"^American Samoa", ["6169"]),
    (r"^Antigua", ["6601"]),
    (r"^Arc 1950", ["6209"]),
    (r"^Arc 1960", ["6210"]),
    (r"^Ascension", ["6712"]),
    (r"^Astro Beacon", ["6709"]),
    (r"^Astro B4 Sorol", ["6707"]),
    (r"^Astro Dos 71", ["6710"]),
    (r"^Astro Tern", ["6707"]),
    (r"^Astronomic Station 1952", ["6711"]),
    (r"^Australian Geodetic 1966", ["6202"]),
    (r"^Australian Geodetic 1984", ["6203"]),
    (r"^Ayabelle", ["6713"]),
    (r"^Belgium", ["6313"]),
    (r"^Bellevue", ["6714"]),
    (r"^Bermuda", ["6216"]),
    (r"^Bissau", ["6165"]),
    (r"^Bogota", ["6218"]),
    (r"^Bukit Rimpah", ["6219"]),
    (r"^Camp Area", ["6715"]),
    (r"^Campo Inchausepe", ["6221"]),
    (r"^Canton Astro", ["6716"]),
    (r"^Cape Canaveral", ["6717"]),
    (r"^Cape$", ["6222"]),
    (r"^Carthage", ["6223"]),
    (r"^Chatham", ["6672"]),
    (r"^Chua", ["6224"]),
    (r"^Corrego Alegre", ["6225"]),
    (r"^Czechoslovakia", ["6156"]),
    (r"^Dabola", ["6155"]),
    (r"^Deception", ["6736"]),
    (r"^Djakarta", ["6211"]),
    (r"^DLx Portugal", ["6207"]),
    (r"^D73 Portugal", ["6274"]),
    (r"^Dos 1968", ["6718"]),
    (r"^Easter Island", ["6719"]),
    (r"^Fahud|^Oman", ["6232"]),
    (r"^Fort Thomas", ["6605"]),
    (r"^Gandajika", ["6233"]),
    (r"^Geodetic Datum 1949", ["6272"]),
    (r"^Graciosa|^Southwest Base", ["6183"]),
    (r"^Guam", ["6675"]),
    (r"^Gux 1", ["6718"]),
    (r"^Gunung Segara", ["6613"]),
    (r"^Herat", ["6255"]),
    (r"^Hjorsey", ["6658"]),
    (r"^Hong Kong 1963", ["6738", "6739"]),
    (r"^Hu-tzu-shan", ["6236"]),
    (r"^Indian - Pakistan", ["6145"]),
    (r"^Indian - Bangladesh", ["6144"]),
    (r"^Indian - India Nepal", ["6146"]),
    (r"^Indian 1954", ["6239"]),
    (r"^Indian 1960", ["6131"]),
    (r"^Indian 1975", ["6240"]),
    (r"^Indonesian 1974", ["6238"]),
    (r"^Ireland 1965", ["6299"]),
    (r"^Ists 061", ["6722"]),
    (r"^Ists 073", ["6724"]),
    (r"^Johnston", ["6725"]),
    (r"^Kandawala", ["6244"]),
    (r"^Kerguelen", ["6698"]),
    (r"^Kertau", ["6245"]),
    (r"^Kusaie", ["6735"]),
    (r"^L\.C\. 5", ["6726"]),
    (r"^Leigon", ["6250"]),
    (r"^Liberia", ["6251"]),
    (r"^Luzon", ["6253"]),
    (r"^Mahe", ["6256"]),
    (r"^Marco Astro|^Selvagem", ["6616"]),
    (r"^Massawa", ["6262"]),
    (r"^Merchich", ["6261"]),
    (r"^Midway", ["6727"]),
    (r"^Minna", ["6263"]),
    (r"^Montserrat", ["6604"]),
    (r"^Nahrwan", ["6270"]),
    (r"^Naparima", ["6271", "6158"]),
    (r"^Netherlands", ["6289"]),
    (r"^NTF", ["6275"]),
    (r"^Observatorio 1939", ["6182"]),
    (r"^Old Egyptian", ["6229"]),
    (r"^Old Hawaiian", ["6135"]),
    (r"^Ord\. Surv", ["6277"]),
    (r"^Pico De Las Nieves", ["6728", "1286"]),
    (r"^Pitcairn", ["6729"]),
    (r"^Porto Santo|^Southeast Base", ["6615"]),
    (r"^Point 58", ["6620"]),
    (r"^Pointe Noire", ["6282"]),
    (r"^Prov\. S\.A\. 1956", ["6248"]),
    (r"^Prov\. So\. Chilean", ["6254"]),
    (r"^Puerto Rico", ["6139"]),
    (r"^Pulkovo 1942 - Hungary", ["6284"]),
    (r"^Pulkovo 1942", ["6284"]),
    (r"^Qatar", ["6285"]),
    (r"^Qornoq", ["6287", "6194"]),
    (r"^Reunion", ["6626"]),
    (r"^Rome 1940", ["6265"]),
    (r"^Santo", ["6730"]),
    (r"^Sao Braz", ["6184"]),
    (r"^Sapper Hill", ["6292"]),
    (r"^Schwarzeck", ["6293"]),
    (r"^Tananarive", ["6297"]),
    (r"^Timbalai", ["6298"]),
    (r"^Tristan", ["6734"]),
    (r"^Viti Levu", ["6731"]),
    (r"^Wake-Eniwetok", ["6732"]),
    (r"^Wake Island", ["6733"]),
    (r"^Yacare", ["6309"]),
    (r"^Zanderij", ["6311"]),
    (r"^DHDN", ["6314"]),
    (r"^ANS84", ["6203"]),
    (r"^MRT", ["6245"]),
    (r"^Switzerland - CH1903", ["6149"]),
    (r"^Krassovski 1940 - Estonia", ["6133"]),
    (r"^EUREF-89", ["6258"]),
    (r"^ITRF-90", ["6651"]),
    (r"^Australian GDA-94", ["6283"]),
]

# Rows that borrow another row's values for an area EPSG does not cover: a
# match found for them belongs to the other area, so they count as unmatched.
BORROWED = {143: "row 124 (CONUS) for Hawaii", 148: "row 147 from Greenwich"}

# The identity rows need no transformation.
IDENTITY = {3}

ROW = re.compile(r'^\{(\d+), (\d+), "([^"]*)", (DATUM_\w+), (\d+), ([^}]*)\}, // (.*)$')


def read_rows():
    rows = []
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line.strip())
            if m:
                values = [float(v) for v in m.group(6).split(",")]
                rows.append((int(m.group(1)), m.group(3), m.group(4), values[:7], m.group(7)))
    return rows


def datum_codes(name):
    for pattern, codes in DATUM_OF_NAME:
        if re.search(pattern, name):
            return codes
    return []


def candidates(db, codes):
    if not codes:
        return []
    marks = ",".join("?" * len(codes))
    sql = f"""
        select h.code, h.name, coalesce(e.name, ''), h.tx, h.ty, h.tz,
               coalesce(h.rx, 0), coalesce(h.ry, 0), coalesce(h.rz, 0),
               coalesce(h.scale_difference, 0), h.method_code,
               coalesce(h.operation_version, ''), h.deprecated
        from helmert_transformation_table h
        join geodetic_crs g on g.auth_name = h.source_crs_auth_name and g.code = h.source_crs_code
        left join usage u on u.object_table_name = 'helmert_transformation'
             and u.object_auth_name = h.auth_name and u.object_code = h.code
        left join extent e on e.auth_name = u.extent_auth_name and e.code = u.extent_code
        where h.auth_name = 'EPSG' and h.target_crs_auth_name = 'EPSG' and h.target_crs_code = ?
          and g.datum_code in ({marks})
        group by h.code order by h.code"""
    out = []
    for r in db.execute(sql, [WGS84] + list(codes)):
        rot = [r[6], r[7], r[8]]
        if str(r[10]) == COORDINATE_FRAME:
            rot = [-v for v in rot]
        out.append({"code": r[0], "name": r[1], "area": r[2],
                    "values": [r[3], r[4], r[5]] + rot + [r[9]],
                    "version": r[11], "deprecated": r[12]})
    return out


def same(ours, theirs, method):
    n = 7 if method == "DATUM_BURSA_WOLF" else 3
    return all(abs(a - b) < 5e-4 for a, b in zip(ours[:n], theirs[:n]))


def fmt(values, method):
    n = 7 if method == "DATUM_BURSA_WOLF" else 3
    return " ".join(f"{v:g}" for v in values[:n])


def describe(c, method):
    tag = " deprecated" if c["deprecated"] else ""
    return f'EPSG:{c["code"]} {fmt(c["values"], method)} ({c["area"]}; {c["version"]}{tag})'


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    db = sqlite3.connect(args[0] if args else "/usr/share/proj/proj.db")
    verbose = "-v" in sys.argv
    for key, name, method, values, source in read_rows():
        if method in ("DATUM_MRE", "DATUM_NADCON"):
            continue
        cands = candidates(db, datum_codes(name))
        ours = f"{key} | {name} | {fmt(values, method)}"
        hits = [c for c in cands if same(values, c["values"], method)]
        if key in IDENTITY:
            print(f"{ours} | - | identity [{source}]")
        elif key in BORROWED:
            print(f"{ours} | - | no EPSG match ({BORROWED[key]}) [{source}]")
        elif hits:
            print(f"{ours} | {'; '.join(describe(c, method) for c in hits)} | agree [{source}]")
        else:
            kept = "; kept as given" if source.startswith("given") else ""
            print(f"{ours} | - | no EPSG match{kept} [{source}]")
            if verbose:
                for c in cands:
                    print("      candidate", describe(c, method))


if __name__ == "__main__":
    main()
