#!/bin/sh
# The MapInfo datum numbers that GDAL's MapInfo writer (gdal-bin) gives the
# EPSG datums of the datum-table rows the exporter's table adds (row, EPSG
# datum code): the numbers in mifio.cpp's table. Prints "EPSG number".
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'x,y\n1,2\n' > "$tmp/p.csv"
for datum in 6267 6322 6219 6255 6239 6238 6250 6263 6282 6297; do
    ogr2ogr -q -f "MapInfo File" -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -a_srs EPSG:$((datum - 2000)) \
        "$tmp/o$datum.mif" "$tmp/p.csv"
    printf '%s %s\n' "$datum" "$(grep -i '^CoordSys' "$tmp/o$datum.mif" | sed 's/.*, //')"
done
