#!/bin/sh
# Writes inkscape.emf here and ../../../wmfimport/tests/data/inkscape.wmf:
# libreoffice.svg exported by Inkscape, a second program that writes
# metafiles (its WMF counts the placeable header into the metafile's size).
# Needs inkscape; the files are committed.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp libreoffice.svg "$work/drawing.svg"
inkscape "$work/drawing.svg" --export-filename="$work/inkscape.emf" 2>/dev/null
inkscape "$work/drawing.svg" --export-filename="$work/inkscape.wmf" 2>/dev/null
cp "$work/inkscape.emf" .
cp "$work/inkscape.wmf" ../../../wmfimport/tests/data/
