#!/bin/bash
# Memory that runs out: each command family of hvhost, one row a family, run
# under address-space limits from the least that starts the program upwards
# (in steps of 2 MB at first, where start-up allocates, then growing) until
# the command succeeds. Below that every run must end with
# exit 1 and "out of memory", never a signal, a hang or another failure;
# the command must succeed at the top of the ladder.
#
#   memory_cases.sh HVHOST SOURCE_DIR SANITIZED [NAME...]   (names: only those rows)
#
# A sanitized build reserves terabytes of shadow memory and cannot run under
# an address-space limit: there the script says so and exits 77 (skipped).
set -u
HV=$1
SRC=$2
SANITIZED=$3
shift 3
ONLY=("$@")
if [ "$SANITIZED" = ON ] || [ "$SANITIZED" = 1 ] || [ "$SANITIZED" = TRUE ]; then
    echo "skipped: a sanitized build cannot run under an address-space limit"
    exit 77
fi
command -v prlimit >/dev/null || { echo "skipped: no prlimit"; exit 77; }

SAMPLES=$SRC/host/hvhost/samples
DATA=$SRC/host/hvhost/tests/data
MB=$((1024 * 1024))
# The ladder: MB above the least limit that starts the program.
LADDER=(0 2 4 6 8 10 12 16 20 24 32 40 48 64 80 96 128 160 192 256 320 384 512 640 768 1024)
failures=0
ran=0

# The least limit (MB) under which the program starts at all.
floor=0
for mb in $(seq 16 2 160); do
    if prlimit --as=$((mb * MB)) "$HV" --version >/dev/null 2>&1; then
        floor=$mb
        break
    fi
done
[ "$floor" -gt 0 ] || { echo "FAIL: hvhost --version does not start under 160 MB"; exit 1; }
echo "the program starts under $floor MB"

# row NAME SETUP COMMAND: SETUP and COMMAND are shell text run in the row's
# folder; "hv" in COMMAND is hvhost under the limit of the step.
row() {
    local name=$1 setup=$2 command=$3
    if [ ${#ONLY[@]} -gt 0 ] && [[ ! " ${ONLY[*]} " =~ " $name " ]]; then
        return
    fi
    ran=$((ran + 1))
    local dir problems="" mb status steps=0 succeeded=0 bad=0
    dir=$(mktemp -d)
    (cd "$dir" && eval "$setup") || problems+=" setup failed;"
    for above in "${LADDER[@]}"; do
        mb=$((floor + above))
        steps=$((steps + 1))
        (
            cd "$dir" || exit 99
            hv() { timeout 60 prlimit --as=$((mb * MB)) "$HV" "$@"; }
            eval "$command" >stdout.txt 2>stderr.txt
        )
        status=$?
        if [ "$status" -eq 0 ]; then
            succeeded=1
            break
        fi
        if [ "$status" -ne 1 ] || ! grep -q "out of memory" "$dir/stderr.txt"; then
            problems+=" under $mb MB: exit $status: $(grep -v '^$' "$dir/stderr.txt" | tail -1 | cut -c1-160);"
            bad=$((bad + 1))
            [ "$status" -gt 1 ] || [ "$bad" -ge 3 ] && break
        fi
    done
    [ "$succeeded" -eq 1 ] || problems+=" no success up to $mb MB;"
    if [ -n "$problems" ]; then
        failures=$((failures + 1))
        echo "FAIL $name:$problems"
    else
        echo "ok   $name (succeeds under $mb MB, $steps steps)"
    fi
    rm -rf "$dir"
}

GRID="cp '$DATA/bumps.kvaa' g.kvaa"
# A grid of 1200 x 1200 nodes (11 MB of heights) and 200,000 points, made
# without a limit.
BIG="$GRID && '$HV' -q spline g.kvaa big.kvbb --rows 1200 --cols 1200"
POINTS="awk 'BEGIN { srand(7); print \"x,y,z\"; for (i = 0; i < 200000; i++) \
    printf \"%.3f,%.3f,%.3f\\n\", rand() * 1000, rand() * 1000, rand() * 100 }' > p.csv"
CSV="cp '$SAMPLES/sample.csv' s.csv"
MIF="cp '$SAMPLES/map.mif' in.mif && cp '$SAMPLES/map.mid' in.mid"
SHP="for e in shp shx dbf; do cp '$SAMPLES/map.'\$e in.\$e; done"
SQUARE="printf '5,0\n-1e4,-1e4\n1e4,-1e4\n1e4,1e4\n-1e4,1e4\n-1e4,-1e4\n' > p.bln"

row attrib '' 'hv attrib show'
row blank "$BIG && $SQUARE" 'hv blank big.kvbb p.bln out.kvbb'
row calc "$BIG" 'hv calc big.kvbb out.kvbb --op slope'
row config '' 'hv config report'
row convert "$BIG" 'hv convert big.kvbb out.grd'
row correlogram "$GRID && '$HV' -q spline g.kvaa m.kvbb --rows 300 --cols 300" 'hv correlogram m.kvbb out.kvbb'
row datum '' 'echo "-100 40" | hv datum convert 1 2'
row draw '' 'hv draw --sample map out.png --size 1200,900'
row eval '' 'hv eval "sin(x) * 2" --var x=1'
row export "$SHP" 'hv export in.shp out.dxf'
row faults "cp '$DATA/faults.bln' f.bln" 'hv faults check f.bln'
row filter "$BIG" 'hv filter big.kvbb out.kvbb --id 51 --size 3,3'
row fonts '' 'hv fonts'
row gallery '' 'hv gallery out --only msgbox'
row gdi "cp '$DATA/gdi_scene.txt' s.txt" 'hv gdi draw s.txt out.png --size 1600,1200'
row geom "printf '1\n4\n0\n0 0\n10 0\n10 10\n0 10\n' > p.txt" 'hv geom tristrip p.txt'
row georef "cp '$DATA/georef_points.txt' p.txt" 'hv georef fit 1 p.txt'
row grid "$CSV" 'hv grid idw s.csv out.kvaa --geometry 800,800,0,100,0,100'
row image "cp '$SRC/platform/imaging/tests/data/tiff_2pages.tif' m.tif" 'hv image convert m.tif out.png --resize 2000,2000'
row import "$MIF" 'hv import in.mif --summary'
row info "$BIG" 'hv info big.kvbb'
row label '' 'hv label show "\b bold {x}" --png out.png --height 60'
row mathtext '' 'hv mathtext "a{b}c"'
row periodogram "$GRID && '$HV' -q spline g.kvaa m.kvbb --rows 512 --cols 512" 'hv periodogram m.kvbb out.kvbb'
row picture "$GRID" 'hv picture g.kvaa out.png --width 1500'
row plugins '' 'hv plugins'
row project "cp '$DATA/project_lonlat.txt' p.txt" 'hv project fwd "Type=1 Ellipsoid=48" p.txt'
row report "$POINTS" 'hv report p.csv'
row sheet "cp '$DATA/sheet_small.csv' s.csv" 'hv sheet convert s.csv out.slk && hv sheet show s.csv out.png'
row spline "$GRID" 'hv spline g.kvaa out.kvaa --rows 600 --cols 600'
row text '' 'hv text measure Arial 12 abc'
row transform "$BIG" 'hv transform big.kvbb out.kvbb --rotate 90'
row triangulate "$POINTS" 'hv triangulate p.csv'
row ui "cp '$DATA/ui_play_toolbase.txt' u.txt" 'hv ui play u.txt'
row volume "$BIG" 'hv volume big.kvbb --level 0'
row xval "$CSV" 'hv xval idw s.csv out.csv'

echo "$ran families, $failures failed"
[ "$ran" -gt 0 ] && [ "$failures" -eq 0 ]
