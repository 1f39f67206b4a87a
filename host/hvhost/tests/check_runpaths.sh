#!/bin/sh
# Every ELF file under the given folders has a RUNPATH and RPATH of absolute or
# $ORIGIN-relative entries only. The loader takes an empty entry, or one that
# is relative, from the current folder, so such an entry would let a library
# in the folder a user stands in be loaded into the program.
# Usage: check_runpaths.sh DIR...
set -eu
status=0
checked=0
for file in $(find "$@" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \)); do
    head -c 4 "$file" | grep -q 'ELF' || continue
    checked=$((checked + 1))
    faults=$(
        readelf -d "$file" 2>/dev/null |
            sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p' |
            while read -r kind path; do
                # One entry a line: a leading, trailing or doubled colon is an empty entry.
                printf '%s\n' "$path" | tr ':' '\n' | while IFS= read -r entry; do
                    case $entry in
                        /* | '$ORIGIN' | '$ORIGIN'/* | '${ORIGIN}' | '${ORIGIN}'/*) ;;
                        '') echo "$file: $kind [$path] has an empty entry" ;;
                        *) echo "$file: $kind [$path] has the relative entry '$entry'" ;;
                    esac
                done
            done
    )
    if [ -n "$faults" ]; then
        printf '%s\n' "$faults" >&2
        status=1
    fi
done
if [ "$checked" -eq 0 ]; then
    echo "no ELF files found under $*" >&2
    exit 1
fi
[ "$status" -ne 0 ] || echo "$checked ELF files, every search path absolute or \$ORIGIN-relative"
exit "$status"
