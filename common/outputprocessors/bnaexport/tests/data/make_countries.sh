#!/bin/sh
# Writes countries.shp (.shx, .dbf, .prj): two countries as ogr2ogr writes
# them, one a ring of 3000 vertices with a square island and a ring of three
# points (A, B, A) as shapefiles from other programs hold them, one a plain
# square. Needs python3 and ogr2ogr (gdal-bin); the files are committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/countries.geojson" <<'PY'
import json, math, sys
n = 3000
outer = [[round(10 * math.cos(2 * math.pi * i / n), 6), round(10 * math.sin(2 * math.pi * i / n), 6)]
         for i in range(n)][::-1]
outer.append(outer[0])
island = [[1, 1], [2, 1], [2, 2], [1, 2], [1, 1]]
flat = [[5, 5], [6, 5], [5, 5]]
features = [
    {"type": "Feature", "properties": {"NAME": "Roundland"},
     "geometry": {"type": "Polygon", "coordinates": [outer, island, flat]}},
    {"type": "Feature", "properties": {"NAME": "Squareland"},
     "geometry": {"type": "Polygon", "coordinates": [[[20, 0], [20, 5], [25, 5], [25, 0], [20, 0]]]}},
]
json.dump({"type": "FeatureCollection", "features": features}, open(sys.argv[1], "w"))
PY
ogr2ogr -f "ESRI Shapefile" "$work/countries.shp" "$work/countries.geojson"
cp "$work"/countries.shp "$work"/countries.shx "$work"/countries.dbf "$work"/countries.prj .
