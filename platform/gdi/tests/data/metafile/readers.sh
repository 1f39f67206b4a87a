#!/bin/sh
# Records the test scene as .wmf (placeable header) and .emf, keeps the two
# files here as fixtures, and has two independent readers convert them to
# SVG, so that what the recorder writes is shown to be read elsewhere. The
# tests need neither reader: they play the fixtures back.
#   Needs: libwmf-bin (wmf2svg), emf2svg (emf2svg-conv).
#   Usage: readers.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TEST_TMPDIR="$tmp/" "$build/tests/platform_gdi_tests" --gtest_filter='Metafile.SceneRecorded*' >/dev/null
cp "$tmp/scene.wmf" "$tmp/scene.emf" "$here/"
wmf2svg -o "$here/scene.wmf.svg" "$here/scene.wmf"
emf2svg-conv -i "$here/scene.emf" -o "$here/scene.emf.svg"
# What each reader saw: the number of drawing elements in its SVG.
for f in scene.wmf.svg scene.emf.svg; do
    printf '%s %s\n' "$f" "$(grep -o -E '<(path|rect|ellipse|polygon|polyline|line|text|image)' "$here/$f" | wc -l)"
done >"$here/readers.txt"
cat "$here/readers.txt"
