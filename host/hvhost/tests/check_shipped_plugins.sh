#!/bin/sh
# Every plug-in module built beside the libraries that exports a handshake
# entry is either in the shipped profile (hvhost.ini) or in the worksheet's
# own filter table, and every entry of the profile loads. Test doubles, built
# for the tests only, are left out.
# Usage: check_shipped_plugins.sh HVHOST LIBDIR PROFILE
set -eu
hvhost=$1 libdir=$2 profile=$3
# (import framework, testkit, drawcore and worksheet tests).
test_doubles=" hvitestfilter hvtestfilter vyrtest wsiscript wswrecord "

listed=$(
    {
        # The libraries of the profile's entries: the value's first field.
        sed -n 's/^[^;[][^=]*=\([^; ]*\).*/\1/p' "$profile"
        # The worksheet's table: its import and export columns.
        "$hvhost" sheet formats | awk 'NR > 1 { print $(NF - 1); print $NF }'
    } | sed 's/\.[dD][lL][lL]$//' | tr 'A-Z' 'a-z' | sort -u
)
status=0
for module in "$libdir"/*.so; do
    name=$(basename "$module" .so)
    case $name in lib*) continue ;; esac
    case $test_doubles in *" $name "*) continue ;; esac
    entries=$(nm -D --defined-only "$module" | awk '{ print $3 }' |
        grep -E '^(HVI|HVO|WSI|WSW|VYR|HVC)_INFO$' || true)
    [ -n "$entries" ] || continue
    if ! printf '%s\n' "$listed" | grep -qx "$name"; then
        echo "$name exports $entries but neither hvhost.ini nor the worksheet's table lists it" >&2
        status=1
    fi
done
if ! "$hvhost" plugins --profile "$profile" >/dev/null; then
    echo "an entry of $profile does not load:" >&2
    "$hvhost" plugins --profile "$profile" | grep "not loaded" >&2
    status=1
fi
exit $status
