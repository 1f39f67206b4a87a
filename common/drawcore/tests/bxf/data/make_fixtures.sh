#!/bin/sh
# Makes the transform engine's fixtures with ImageMagick: a 13 x 7 picture
# as packed bitmaps of every source depth (a BMP file less its 14-byte file
# header, so header, colour table and rows in one block) and, beside each,
# the pixels ImageMagick decodes from it (raw RGB, rows from the top).
# hvhost image warp's checks get the picture and its quarter turn as PNG.
# Run from this folder; the tests need only the files it writes.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 13x7 xc: -sparse-color barycentric '0,0 red 12,0 blue 6,6 lime' \
    -fill yellow -draw "point 3,3" -fill white -draw "point 12,6" -depth 8 "$tmp/src.png"
convert "$tmp/src.png" -type bilevel -compress none BMP3:"$tmp/bits1.bmp"
convert "$tmp/src.png" -colors 16 -type palette -compress none BMP3:"$tmp/bits4.bmp"
convert "$tmp/src.png" -colors 200 -type palette -compress none BMP3:"$tmp/bits8.bmp"
convert "$tmp/src.png" -type truecolor -compress none -define bmp:subtype=RGB565 BMP:"$tmp/bits16_565.bmp"
convert "$tmp/src.png" -type truecolor -compress none -define bmp:subtype=RGB555 BMP:"$tmp/bits16_555.bmp"
convert "$tmp/src.png" -type truecolor -compress none BMP3:"$tmp/bits24.bmp"
convert "$tmp/src.png" -alpha set -channel A -evaluate set 50% +channel -compress none \
    -define bmp3:alpha=true BMP3:"$tmp/bits32.bmp"
# hvhost image warp: the picture itself, and turned by a quarter (pixel (x, y)
# to (6 - y, x)).
cp "$tmp/src.png" warp_source.png
convert "$tmp/src.png" -rotate 90 -depth 8 PNG24:warp_rotate90.png
for f in "$tmp"/bits*.bmp; do
    name=$(basename "$f" .bmp)
    tail -c +15 "$f" > "$name.dib"
    convert "$f" -alpha off -depth 8 rgb:"$name.rgb"
done
