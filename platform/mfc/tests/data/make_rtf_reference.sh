#!/bin/sh
# Reads report.rtf (the bytes the rich-edit document saves for the text of
# TheSavedRtfIsTheReferenceAnotherReaderRead) with unrtf and keeps its text
# as report.unrtf.txt. The tests never run unrtf; they compare what they
# save with report.rtf and the text with what unrtf read.
#
# To remake report.rtf, save the test's text with the rich-edit document and
# copy the file here. Run from this folder: sh make_rtf_reference.sh
set -e
unrtf --text report.rtf > report.unrtf.txt
