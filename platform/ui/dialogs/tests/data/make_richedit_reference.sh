#!/bin/sh
# richedit.rtf is what the rich edit streams out for the document of the
# test UnrtfReadsTheTextAndTheBoldRuns (the test compares it byte for byte);
# this script records what unrtf (Debian package unrtf) reads from it, so the
# tests never need unrtf.
set -e
cd "$(dirname "$0")"
unrtf --html richedit.rtf > richedit.unrtf.html
