#!/bin/sh
# Writes the bitmap-import fixtures with ImageMagick and GDAL (needed only
# here, never by the tests): a 640 x 480 PNG, a small 4-bit BMP,
# two-page TIFF and DCX files, a PNG with a world file, and a GeoTIFF whose
# georeference listgeo reports into geo.expected. Run from this folder.
set -e
convert -size 640x480 gradient:red-blue -depth 8 -type TrueColor photo.png
convert -size 64x48 gradient:yellow-navy -colors 16 -type Palette BMP3:small.bmp
convert -size 32x16 xc:red -size 24x8 xc:blue two_pages.tif
convert -size 32x16 xc:red -size 24x8 xc:blue two_pages.dcx
convert -size 20x10 xc:green -depth 8 world.png
printf '10\n0\n0\n-10\n1005\n2995\n' > world.pgw
convert -size 20x10 xc:green -depth 8 bare.png
gdal_translate -q -of GTiff -a_srs EPSG:32611 -a_ullr 500000 4000100 500200 4000000 bare.png geo.tif
rm -f geo.tif.aux.xml
# The model tie point and pixel scale as listgeo gives them:
# "PixelScale x y", "Tiepoint i j x y", "Projection code".
listgeo geo.tif > geo.listgeo
python3 - <<'PY'
import re
text = open("geo.listgeo").read()
num = r"\s+([-\d.e+]+)"
tie = re.search(r"ModelTiepointTag \(2,3\):" + num * 6, text)
scale = re.search(r"ModelPixelScaleTag \(1,3\):" + num * 3, text)
pcs = re.search(r"PCS = (\d+)", text)
lon0 = re.search(r"ProjNatOriginLongGeoKey:" + num, text)
k0 = re.search(r"ProjScaleAtNatOriginGeoKey:" + num, text)
fe = re.search(r"ProjFalseEastingGeoKey:" + num, text)
with open("geo.expected", "w") as f:
    f.write("PixelScale %s %s\n" % scale.groups()[:2])
    f.write("Tiepoint %s %s %s %s\n" % (tie.group(1), tie.group(2), tie.group(4), tie.group(5)))
    f.write("PCS %s\nLon0 %s\nK0 %s\nFalseEasting %s\n" % (pcs.group(1), lon0.group(1), k0.group(1), fe.group(1)))
PY
