#!/bin/sh
# Runs each program in a fresh folder that holds a library named like one the
# programs need (libtiff.so.6) whose constructor leaves a file behind; fails
# when the file appears, that is when a program loaded the library from the
# folder it was started in.
# Usage: check_planted_library.sh PLANTED_LIBRARY PROGRAM[|ARG...]...
set -eu
planted=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$planted" "$folder/libtiff.so.6"
status=0
for run in "$@"; do
    program=${run%%|*}
    args=""
    [ "$program" = "$run" ] || args=$(printf '%s' "${run#*|}" | tr '|' ' ')
    rm -f "$folder/planted-library-ran"
    # The exit status does not matter: only what was loaded on the way.
    # shellcheck disable=SC2086
    (cd "$folder" && "$program" $args >/dev/null 2>&1 </dev/null) || true
    if [ -e "$folder/planted-library-ran" ]; then
        echo "$program loaded libtiff.so.6 from the folder it was started in" >&2
        status=1
    else
        echo "$program: the planted library was not loaded"
    fi
done
exit "$status"
