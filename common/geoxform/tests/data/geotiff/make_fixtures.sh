#!/bin/sh
# Makes the GeoTIFF fixtures of geoxform's tests with GDAL, libgeotiff's
# tools and ImageMagick (imagemagick, gdal-bin, python3-gdal, geotiff-bin),
# and records what listgeo and gdalinfo say of them. The tests need none
# of these programs.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 30x20 gradient:black-white -depth 8 -type Grayscale "$tmp/plain.tif"

# EPSG:32611, origin (500000, 4000000), 30 m pixels.
gdal_translate -q -a_srs EPSG:32611 -a_ullr 500000 4000000 500900 3999400 "$tmp/plain.tif" utm11.tif
# A rotated georeference: the transformation matrix.
python3 - "$tmp/plain.tif" rotated.tif <<'PY'
import sys
from osgeo import gdal, osr
gdal.UseExceptions()
src = gdal.Open(sys.argv[1])
out = gdal.GetDriverByName("GTiff").CreateCopy(sys.argv[2], src)
out.SetGeoTransform((1000.0, 8.0, 2.5, 5000.0, 1.5, -9.0))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
out.SetProjection(srs.ExportToWkt())
out = None
PY
# A projection without a code, in US survey feet: Lambert conformal conic.
gdal_translate -q -a_srs "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +x_0=3000000 +y_0=1000000 +datum=NAD83 +units=us-ft +no_defs" \
    -a_ullr 0 30000 300 29800 "$tmp/plain.tif" lcc_feet.tif
# Odd keys: a double key pointing past GeoDoubleParams.
cat > "$tmp/odd.txt" <<'KEYS'
Geotiff_Information:
   Version: 1
   Key_Revision: 1.0
   Tagged_Information:
      ModelTiepointTag (2,3):
         0 0 0
         100 200 0
      ModelPixelScaleTag (1,3):
         2 2 0
      End_Of_Tags.
   Keyed_Information:
      GTModelTypeGeoKey (Short,1): ModelTypeProjected
      GTRasterTypeGeoKey (Short,1): RasterPixelIsArea
      ProjectedCSTypeGeoKey (Short,1): PCS_WGS84_UTM_zone_33S
      End_Of_Keys.
   End_Of_Geotiff.
KEYS
geotifcp -g "$tmp/odd.txt" "$tmp/plain.tif" utm33s_corner.tif

for f in utm11.tif rotated.tif lcc_feet.tif utm33s_corner.tif; do
    listgeo -d "$f" > "${f%.tif}.listgeo.txt"
    gdalinfo "$f" | grep -v '^Files:\|^  .*\.tif$\|aux.xml' > "${f%.tif}.gdalinfo.txt"
done
