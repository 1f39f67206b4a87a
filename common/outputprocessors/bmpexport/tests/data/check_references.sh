#!/bin/sh
# What independent readers find in a georeferenced TIFF of the image
# exporter: listgeo (geotiff-bin) lists its GeoTIFF keys, gdalinfo
# (gdal-bin) its size and corners, and ImageMagick's identify its size.
# Run from this folder:  sh check_references.sh ../../../../../build
set -e
build=${1:?build folder}
tmp=$(mktemp -d)
"$build/bin/hvo-probe" "$build/lib/bmpexport.so" "$tmp/georeferenced.tif" georeferenced.probe \
    --options ForgetOptions=1,IgnoreRefInfo=0,SaveRefInfoAsESRIWorld=1 --processor0 "$build/lib/hvscreen.so" >/dev/null
listgeo "$tmp/georeferenced.tif" > listgeo.txt
gdalinfo "$tmp/georeferenced.tif" | grep -E '^Size is|^Origin|^Pixel Size|^(Upper|Lower) (Left|Right)' > gdalinfo.txt
identify -format '%w x %h\n' "$tmp/georeferenced.tif" > identify.txt 2>/dev/null
cat "$tmp/georeferenced.tfw" > world_file.txt
rm -rf "$tmp"
