#!/bin/sh
# Writes libreoffice-rotated.emf here and ../../../wmfimport/tests/data/
# libreoffice-rotated.wmf from libreoffice-rotated.svg (a text turned 30
# degrees in DejaVu Serif, a level text in DejaVu Sans and a 4 x 4 bitmap: a red top row, a blue bottom
# row and a green pixel at the left of the second)
# with LibreOffice Draw headless, and LibreOffice's own pictures of both
# metafiles (libreoffice-rotated-emf.png, libreoffice-rotated-wmf.png) as
# the references for the way up, the angle and the face. Needs
# libreoffice-draw-nogui; the files are committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="-env:UserInstallation=file://$work/profile"
cp libreoffice-rotated.svg "$work/"
(cd "$work" && soffice "$profile" --headless --convert-to emf libreoffice-rotated.svg >/dev/null &&
    soffice "$profile" --headless --convert-to wmf libreoffice-rotated.svg >/dev/null &&
    cp libreoffice-rotated.emf rotated-emf.emf && cp libreoffice-rotated.wmf rotated-wmf.wmf &&
    soffice "$profile" --headless --convert-to png rotated-emf.emf >/dev/null &&
    soffice "$profile" --headless --convert-to png rotated-wmf.wmf >/dev/null)
cp "$work/libreoffice-rotated.emf" .
cp "$work/rotated-emf.png" libreoffice-rotated-emf.png
cp "$work/libreoffice-rotated.wmf" "$work/rotated-wmf.png" ../../../wmfimport/tests/data/
mv ../../../wmfimport/tests/data/rotated-wmf.png ../../../wmfimport/tests/data/libreoffice-rotated-wmf.png
