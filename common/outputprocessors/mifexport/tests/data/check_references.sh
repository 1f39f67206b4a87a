#!/bin/sh
# Reference data of the interchange exporter's tests, made with GDAL's tools
# (gdal-bin): what ogrinfo reads in the golden files (drawing.mif with
# drawing.mid, written by hvo-probe from drawing.probe), and the CoordSys
# lines ogr2ogr writes for five coordinate systems. Run from this folder
# with the build's hvo-probe and mifexport.so:
#   sh check_references.sh "$(realpath ../../../../../build)"
set -e
build=${1:?build folder}
"$build/bin/hvo-probe" "$build/lib/mifexport.so" drawing.mif drawing.probe --options ForgetOptions=1 >/dev/null
rm -f drawing.mif.hvr
ogrinfo -al -ro drawing.mif | sed '1,2d' > ogrinfo_listing.txt
tmp=$(mktemp -d)
printf '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"a":"x"},"geometry":{"type":"Point","coordinates":[0,0]}}]}' > "$tmp/p.geojson"
: > coordsys_reference.txt
for epsg in 32611 4326 5070 4267 4322; do
    ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -a_srs EPSG:$epsg "$tmp/o$epsg.mif" "$tmp/p.geojson"
    printf '%s %s\n' "$epsg" "$(grep -i '^CoordSys' "$tmp/o$epsg.mif" | sed 's/^CoordSys Earth //')" >> coordsys_reference.txt
done
rm -rf "$tmp"
