#!/bin/sh
# Records the arguments it was started with, one a line, in $FETCHPATCH_STUB_LOG
# (else args.txt beside itself).
log="${FETCHPATCH_STUB_LOG:-$(dirname "$0")/args.txt}"
: > "$log"
for a in "$@"; do printf '%s\n' "$a" >> "$log"; done
