#!/bin/sh
# Writes libreoffice.emf here and ../../../wmfimport/tests/data/libreoffice.wmf:
# libreoffice.svg (rectangles, an ellipse, a polygon, a polyline, a curve and
# a Latin and Chinese text) exported by LibreOffice Draw headless, as another
# program writes metafiles. Needs libreoffice-draw-nogui; the files are
# committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp libreoffice.svg "$work/"
(cd "$work" && soffice --headless --convert-to emf libreoffice.svg >/dev/null &&
    soffice --headless --convert-to wmf libreoffice.svg >/dev/null)
cp "$work/libreoffice.emf" .
cp "$work/libreoffice.wmf" ../../../wmfimport/tests/data/
