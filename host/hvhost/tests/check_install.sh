#!/bin/sh
# Installs the build into a temporary prefix and checks the installed tree as
# the build tree is checked: search paths, and a planted library left alone.
# Usage: check_install.sh BUILD_DIR PLANTED_LIBRARY
set -eu
build=$1 planted=$2
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
sh "$here/check_runpaths.sh" "$prefix"
sh "$here/check_planted_library.sh" "$planted" "$prefix/bin/hvhost|--version" "$prefix/bin/discmenu|--help"
