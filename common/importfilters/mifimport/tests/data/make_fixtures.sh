#!/bin/sh
# Writes the MIF/MID fixtures with ogr2ogr in four coordinate systems, with
# attribute values holding commas and quotes and a Windows-1252 text, then
# the expected objects from ogrinfo -al through the shapefile tests'
# make_expected.py. Needs gdal-bin; the tests do not.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
expected="$here/../../../shpimport/tests/data/make_expected.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > features.csv <<'CSV'
WKT,name,count,value
"POINT (-117.5 33.25)","a,b",1,3.5
"LINESTRING (-117 33,-116.5 33.5,-116 34)","say ""hi""",22,-0.25
"POLYGON ((-118 32,-118 34,-116 34,-116 32,-118 32),(-117.5 32.5,-116.5 32.5,-116.5 33.5,-117.5 33.5,-117.5 32.5))",Zürich,333,1000
"MULTIPOLYGON (((-115 30,-115 31,-114 31,-115 30)),((-113 30,-113 31,-112 31,-113 30)))",pair,4,0.5
"MULTILINESTRING ((-110 30,-109 31),(-108 30,-107 31,-106 30))",sections,5,2
CSV

# Geographic (EPSG:4326) with the text in Windows-1252.
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -lco ENCODING=CP1252 -a_srs EPSG:4326 wgs84.mif features.csv
# The same features projected: UTM 11N, CONUS Albers, California zone 5 in US feet.
for epsg in 32611 5070 2229; do
    ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -s_srs EPSG:4326 -t_srs EPSG:$epsg epsg$epsg.mif features.csv
done

for name in wgs84 epsg32611 epsg5070 epsg2229; do
    cp "$name.mif" "$name.mid" "$here/"
    ogrinfo -al "$name.mif" | /usr/bin/python3 "$expected" > "$here/$name.expected"
done
