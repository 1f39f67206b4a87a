#!/bin/sh
# Writes inkscape-features.emf and libreoffice-features.emf here and the
# .wmf of each in ../../../wmfimport/tests/data/: features.svg (a 4 x 4
# embedded picture, an even-odd ring, a square with a reversed hole and a
# text turned by 30 degrees) exported by Inkscape and by LibreOffice Draw
# headless. Inkscape writes the picture as a 32-bit DIB and counts the
# placeable header into the WMF's size. Needs inkscape and
# libreoffice-draw-nogui; the files are committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp features.svg "$work/"
inkscape "$work/features.svg" --export-filename="$work/inkscape-features.emf" 2>/dev/null
inkscape "$work/features.svg" --export-filename="$work/inkscape-features.wmf" 2>/dev/null
(cd "$work" && soffice --headless --convert-to emf features.svg >/dev/null &&
    soffice --headless --convert-to wmf features.svg >/dev/null)
cp "$work/inkscape-features.emf" .
cp "$work/features.emf" libreoffice-features.emf
cp "$work/inkscape-features.wmf" ../../../wmfimport/tests/data/
cp "$work/features.wmf" ../../../wmfimport/tests/data/libreoffice-features.wmf
