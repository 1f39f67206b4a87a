#!/bin/sh
# Makes the coordinate-system GeoTIFF fixtures with GDAL's gdal_create
# (gdal-bin) and records what listgeo (geotiff-bin) and gdalinfo say of them.
# Each is an 8 x 6 one-band image; the tests need none of these programs.
set -eu
cd "$(dirname "$0")"
make() { # NAME SRS ULX ULY LRX LRY [more gdal_create options]
    name=$1 srs=$2 ulx=$3 uly=$4 lrx=$5 lry=$6
    shift 6
    gdal_create -q -of GTiff -outsize 8 6 -bands 1 -ot Byte -burn 90 -a_srs "$srs" \
        -a_ullr "$ulx" "$uly" "$lrx" "$lry" "$@" "$name.tif"
}
make geo4326 EPSG:4326 -120 40 -119.9 39.94
make geo4269 EPSG:4269 -100 35 -99.9 34.94
make geo4267 EPSG:4267 -90 30 -89.9 29.94
make albers5070 EPSG:5070 1000000 2000000 1000240 1999820
make bng27700 EPSG:27700 400000 300000 400080 299940
make sirgas31985 EPSG:31985 500000 9000000 500240 8999820
make utm60n EPSG:32660 300000 5000000 300240 4999820
make utm60s EPSG:32760 300000 5000000 300240 4999820
make ca5_feet EPSG:2229 6400000 1900000 6400800 1899400
# Pixel is point: GDAL writes the tie point at the centre of the first pixel.
make point32611 EPSG:32611 500000 4000000 500240 3999820 -mo AREA_OR_POINT=Point
make float32 EPSG:32611 500000 4000000 500240 3999820 -ot Float32
for f in geo4326 geo4269 geo4267 albers5070 bng27700 sirgas31985 utm60n utm60s ca5_feet point32611 float32; do
    listgeo -d "$f.tif" > "$f.listgeo.txt"
    gdalinfo "$f.tif" | grep -v '^Files:\|^  .*\.tif$\|aux.xml' > "$f.gdalinfo.txt"
done
# The world file GDAL writes for utm11.tif (made by make_fixtures.sh).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gdal_translate -q -co TFW=YES utm11.tif "$tmp/utm11_gdal.tif"
cp "$tmp/utm11_gdal.tfw" utm11_gdal.tfw
