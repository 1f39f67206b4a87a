#!/bin/sh
# Writes the shapefile fixtures with ogr2ogr (and pyshp for the records
# ogr2ogr does not write: null shapes and all-zero measures), then the
# expected objects from ogrinfo -al through make_expected.py. Needs gdal-bin
# and python3-pyshp; the tests need neither.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > points.csv <<'CSV'
WKT,name,count,value
"POINT (10.5 20.25)","a,b",1,3.5
"POINT (-117.125 33.75)","say ""hi""",22,-0.25
"POINT (8.5 47.375)",Zürich,333,1e3
CSV
ogr2ogr -f "ESRI Shapefile" points.shp points.csv -oo AUTODETECT_TYPE=YES -lco ENCODING=CP1252

cat > lines.csv <<'CSV'
WKT,label
"LINESTRING Z (0 0 1,10 0 2,10 10 3)",single
"MULTILINESTRING Z ((0 0 0,1 1 0),(2 2 5,3 3 5,4 4 5))",double
CSV
ogr2ogr -f "ESRI Shapefile" lines_z.shp lines.csv -dim XYZ -nlt MULTILINESTRING25D

cat > polys.csv <<'CSV'
WKT,zone
"POLYGON M ((0 0 1,0 10 2,10 10 3,10 0 4,0 0 1),(2 2 5,8 2 6,8 8 7,2 8 8,2 2 5))",holed
"MULTIPOLYGON M (((20 0 0,20 5 0,25 5 0,20 0 0)),((30 0 9,30 5 9,35 5 9,30 0 9)))",pair
CSV
ogr2ogr -f "ESRI Shapefile" polygons_m.shp polys.csv -dim XYM -nlt MULTIPOLYGONM

cat > polyzm.csv <<'CSV'
WKT,zone
"POLYGON ZM ((0 0 1 1,0 10 1 2,10 10 1 3,10 0 1 4,0 0 1 1),(2 2 1 5,8 2 1 6,8 8 1 7,2 8 1 8,2 2 1 5))",holed
"POLYGON ZM ((40 40 2 0,40 45 2 0,45 45 2 0,40 40 2 0))",small
CSV
ogr2ogr -f "ESRI Shapefile" polygons_zm.shp polyzm.csv -dim XYZM -nlt POLYGONZM

cat > multipoints.csv <<'CSV'
WKT,group
"MULTIPOINT (1 2,3 4,5 6)",first
"MULTIPOINT (-1.5 -2.5)",second
CSV
ogr2ogr -f "ESRI Shapefile" multipoints.shp multipoints.csv -nlt MULTIPOINT

# Thirty text fields of 80 characters: records of 2401 bytes.
/usr/bin/python3 - <<'PY'
names = ["f%02d" % i for i in range(1, 31)]
with open("wide.csv", "w") as f:
    f.write("WKT," + ",".join(names) + "\n")
    for row in range(2):
        f.write('"POINT (%d %d)",' % (row, row) + ",".join("r%dc%d" % (row, i) for i in range(1, 31)) + "\n")
PY
ogr2ogr -f "ESRI Shapefile" wide.shp wide.csv

/usr/bin/python3 - <<'PY'
import shapefile
with shapefile.Writer("nullshapes", shapeType=shapefile.POLYLINE) as w:
    w.field("name", "C", 10)
    w.line([[[0, 0], [1, 1]]]); w.record("first")
    w.null(); w.record("empty")
    w.line([[[5, 5], [6, 7], [8, 9]]]); w.record("third")
with shapefile.Writer("zero_m", shapeType=shapefile.POLYGONZ) as w:
    w.field("id", "N", 5, 0)
    w.polyz([[[0, 0, 1, 0], [0, 4, 1, 0], [4, 4, 1, 0], [0, 0, 1, 0]]]); w.record(1)
    w.polyz([[[10, 10, 2, 0], [10, 14, 2, 0], [14, 14, 2, 0], [10, 10, 2, 0]]]); w.record(2)
    w.polyz([[[20, 20, 3, 0], [20, 24, 3, 0], [24, 24, 3, 0], [20, 20, 3, 0]]]); w.record(3)
PY

for name in points lines_z polygons_m polygons_zm multipoints wide nullshapes zero_m; do
    for ext in shp dbf cpg; do
        if [ -f "$name.$ext" ]; then cp "$name.$ext" "$here/$name.$ext"; fi
    done
    ogrinfo -al "$name.shp" | /usr/bin/python3 "$here/make_expected.py" > "$here/$name.expected"
done
# The same table under an upper-case extension, found by the companion rule.
cp points.shp "$here/upper.shp"
cp points.dbf "$here/upper.DBF"
