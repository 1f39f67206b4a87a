#!/bin/sh
# Reference data of the metafile exporter's tests: the goldens (empty.cgm,
# drawing.cgm from drawing.probe) written by hvo-probe, their elements as the
# independent lister cgm_elements.py reads them, and the text LibreOffice
# (libreoffice-impress) and pdftotext (poppler-utils) find in drawing.cgm.
# Run from this folder:  sh check_references.sh ../../../../../build
set -e
build=${1:?build folder}
echo create > "${TMPDIR:-/tmp}/empty.probe"
"$build/bin/hvo-probe" "$build/lib/cgmexport.so" empty.cgm "${TMPDIR:-/tmp}/empty.probe" --options ForgetOptions=1 >/dev/null
"$build/bin/hvo-probe" "$build/lib/cgmexport.so" drawing.cgm drawing.probe --options ForgetOptions=1 >/dev/null
python3 cgm_elements.py empty.cgm > empty_elements.txt
python3 cgm_elements.py drawing.cgm > drawing_elements.txt
tmp=$(mktemp -d)
soffice --headless --convert-to pdf --outdir "$tmp" drawing.cgm >/dev/null 2>&1
pdftotext "$tmp/drawing.pdf" - | tr -s '\n' > drawing_pdftotext.txt
rm -rf "$tmp"
