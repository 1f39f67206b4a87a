#!/usr/bin/env bash
# Makes the seed files of the image codec targets (image_<format>/): small
# pictures in the variants each codec reads. Needs ImageMagick (Debian
# imagemagick); the targets do not. Run by hand from this folder:
#
#     ./make_image_seeds.sh
set -euo pipefail
im=convert-im6.q16
src="rose: -crop 12x8+24+14 +repage"
alpha="$src -alpha set -background none -rotate 30 -crop 12x8+2+2 +repage"
mkdir -p image_bmp image_png image_jpeg image_tiff image_gif image_pcx image_dcx image_tga

$im $src -monochrome BMP3:image_bmp/mono.bmp
$im $src -colors 200 -compress RLE BMP3:image_bmp/rle8.bmp
$im $src -colors 16 BMP2:image_bmp/core.bmp
$im $src BMP3:image_bmp/rgb24.bmp
$im $src -define bmp:subtype=RGB565 BMP:image_bmp/rgb565.bmp
$im $alpha BMP:image_bmp/argb.bmp

$im $src -colors 16 PNG8:image_png/palette.png
$im $src -colorspace gray -depth 2 PNG:image_png/gray2.png
$im $src -depth 16 PNG48:image_png/rgb16.png
$im $src -interlace PNG PNG24:image_png/interlaced.png
$im $alpha PNG32:image_png/rgba.png

$im $src -quality 80 JPEG:image_jpeg/baseline.jpg
$im $src -interlace JPEG JPEG:image_jpeg/progressive.jpg
$im $src -colorspace gray JPEG:image_jpeg/gray.jpg

$im $src -monochrome -compress Group4 TIFF:image_tiff/g4.tif
$im $src -monochrome -compress Fax TIFF:image_tiff/g3.tif
$im $src -colors 16 -compress LZW TIFF:image_tiff/palette_lzw.tif
$im $src -depth 16 -compress Zip TIFF:image_tiff/rgb16_deflate.tif
$im rose: -crop 20x20+0+0 +repage -compress LZW -define tiff:tile-geometry=16x16 TIFF:image_tiff/tiled.tif
$im $src -interlace plane TIFF:image_tiff/planar.tif
$im $src -compress JPEG TIFF:image_tiff/jpeg.tif
$im $alpha -compress RLE TIFF:image_tiff/rgba_packbits.tif
$im $src \( rose: -crop 6x5+5+5 +repage \) TIFF:image_tiff/pages.tif

$im $src -colors 64 -interlace GIF GIF:image_gif/interlaced.gif
$im $src -colors 16 \( rose: -crop 5x4+30+20 +repage -colors 4 -set page +4+3 \) GIF:image_gif/frames.gif
$im $src -monochrome GIF:image_gif/mono.gif

$im $src -monochrome PCX:image_pcx/mono.pcx
$im $src -colors 200 PCX:image_pcx/palette.pcx
$im $src PCX:image_pcx/rgb.pcx

$im $src \( rose: -crop 6x5+5+5 +repage -colors 16 \) DCX:image_dcx/pages.dcx

$im $src -compress RLE -orient TopLeft TGA:image_tga/rle.tga
$im $src -colors 200 -compress RLE TGA:image_tga/rle_mapped.tga
$im $src -colorspace gray TGA:image_tga/gray.tga
$im $alpha TGA:image_tga/rgba.tga
