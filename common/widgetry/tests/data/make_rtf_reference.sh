#!/bin/sh
# Makes the report references: hvhost's RTF report of pts.csv as two other
# readers take it. Needs a built hvhost (the ci preset's build/bin), unrtf and
# pandoc. Run from this folder; commit what it writes.
set -eu
hvhost=${1:-../../../../build/bin/hvhost}
"$hvhost" -q report pts.csv -o report.rtf
"$hvhost" -q report pts.csv -o report.txt
unrtf --text report.rtf | grep -a -v '^###' > report.unrtf.txt
pandoc -f rtf -t markdown report.rtf > report.pandoc.md
