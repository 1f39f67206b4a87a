#!/usr/bin/env bash
# Makes the image files of other writers that the codec tests read, and the
# reference pixels of each (8-bit RGBA, rows from the top, as ImageMagick
# decodes them). Needs ImageMagick (Debian imagemagick); the tests do not.
# Run from this folder:  ./make_fixtures.sh
set -euo pipefail
im=convert-im6.q16
src="rose: -crop 20x14+20+12 +repage"

$im $src -colors 200 -compress RLE BMP3:bmp_rle8.bmp
$im $src -colors 16 BMP2:bmp_core.bmp
$im $src -define bmp:subtype=RGB565 BMP:bmp_565.bmp
$im $src -alpha set -background none -rotate 30 -crop 20x14+2+2 +repage BMP:bmp_argb.bmp
$im $src -compress RLE -orient TopLeft TGA:tga_rle.tga
$im $src -colors 200 -compress RLE -orient TopLeft TGA:tga_rle8.tga
$im $src PCX:pcx_24.pcx
$im $src -colors 200 PCX:pcx_8.pcx
$im $src \( rose: -crop 12x9+5+5 +repage \) DCX:dcx_2pages.dcx
$im $src -colors 64 -interlace GIF GIF:gif_interlaced.gif
$im $src -colors 32 \( rose: -crop 8x6+30+20 +repage -colors 8 -set page +4+3 \) GIF:gif_2frames.gif
$im $src \( rose: -crop 12x9+5+5 +repage \) -compress LZW TIFF:tiff_2pages.tif
$im $src -depth 16 TIFF:tiff_16bit.tif
$im rose: -compress LZW -define tiff:tile-geometry=16x16 TIFF:tiff_tiled.tif
$im $src -interlace plane TIFF:tiff_planar.tif
$im $src -interlace PNG PNG:png_interlaced.png
$im $src -depth 16 PNG48:png_16bit.png
$im $src -colorspace gray -depth 2 PNG:png_gray2.png
$im $src -interlace JPEG -quality 90 JPEG:jpeg_progressive.jpg
$im $src -colorspace gray -quality 90 JPEG:jpeg_gray.jpg

for f in *.bmp *.tga *.pcx *.dcx *.gif *.tif *.png *.jpg; do
    pages=$(identify-im6.q16 -format '%n\n' "$f" | head -1)
    for ((p = 0; p < pages; p++)); do
        $im "$f[$p]" +repage -depth 8 "rgba:${f%.*}.$p.rgba"
    done
done
