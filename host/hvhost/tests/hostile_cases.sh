#!/bin/bash
# Hostile inputs and outputs through hvhost, one row per case: the files the
# case makes in an empty folder, the command, its exit status, words its
# messages must hold and a check of what is left on disk. A case that hangs
# is ended after a minute and fails.
#
#   hostile_cases.sh HVHOST SOURCE_DIR [NAME...]   (names: only those rows)
set -u
HV=$1
SRC=$2
shift 2
ONLY=("$@")
SAMPLES=$SRC/host/hvhost/samples
failures=0
ran=0

# Little-endian fields for the headers the cases make.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
zeros() { head -c "$1" /dev/zero; }

# A run-length BMP claiming 40000 x 40000 in 1,080 bytes.
rle_bmp() {
    { printf 'BM'; le32 1080; le32 0; le32 1078; le32 40; le32 40000; le32 40000; le16 1; le16 8; le32 1
      le32 2; le32 0; le32 0; le32 0; le32 0; zeros 1024; printf '\x00\x01'; } > "$1"
}
# 4 KB of an uncompressed 26000 x 26000 x 24 BMP.
big_bmp() {
    { printf 'BM'; le32 4096; le32 0; le32 54; le32 40; le32 26000; le32 26000; le16 1; le16 24; le32 0
      le32 0; le32 0; le32 0; le32 0; le32 0; zeros 4042; } > "$1"
}
# A 150-byte TIFF claiming 40000 x 40000 gray samples in one strip of 10.
tiny_tiff() {
    entry() { le16 "$1"; le16 "$2"; le32 1; if [ "$2" = 3 ]; then le16 "$3"; le16 0; else le32 "$3"; fi; }
    { printf 'II*\x00'; le32 8; le16 9
      entry 256 4 40000; entry 257 4 40000; entry 258 3 8; entry 259 3 1; entry 262 3 1
      entry 273 4 140; entry 277 3 1; entry 278 4 40000; entry 279 4 10; le32 0; zeros 28; } > "$1"
}

# row NAME STATUS "WORDS|..." SETUP COMMAND CHECK
# SETUP, COMMAND and CHECK are shell text run in the case's folder; "hv" in
# COMMAND is hvhost; CHECK is a test that must hold afterwards.
row() {
    local name=$1 status=$2 words=$3 setup=$4 command=$5 check=$6
    if [ ${#ONLY[@]} -gt 0 ] && [[ ! " ${ONLY[*]} " =~ " $name " ]]; then
        return
    fi
    ran=$((ran + 1))
    local dir
    dir=$(mktemp -d)
    (
        cd "$dir" || exit 99
        hv() { timeout 60 "$HV" "$@"; }
        eval "$setup" || { echo "setup failed"; exit 98; }
        eval "$command" >stdout.txt 2>stderr.txt
        echo $? >status.txt
    )
    local got problems=""
    got=$(cat "$dir/status.txt" 2>/dev/null || echo none)
    [ "$got" = "$status" ] || problems+=" exit $got, not $status;"
    local IFS='|'
    for w in $words; do
        grep -qF -- "$w" "$dir/stderr.txt" || problems+=" no '$w' in the messages;"
    done
    unset IFS
    (cd "$dir" && eval "$check") || problems+=" left on disk: not ($check);"
    if [ -n "$problems" ]; then
        failures=$((failures + 1))
        echo "FAIL $name:$problems"
        sed 's/^/    stderr: /' "$dir/stderr.txt" | head -20
    else
        echo "ok   $name"
    fi
    rm -rf "$dir"
}

MIF="cp '$SAMPLES/map.mif' in.mif && cp '$SAMPLES/map.mid' in.mid"
TIF="cp '$SRC/platform/imaging/tests/data/tiff_2pages.tif' m.tif"
PNG="mkdir d && cp '$SRC/common/importfilters/bmpimport/tests/data/bare.png' d/bitmap1.png"
SHP="for e in shp shx dbf; do cp '$SAMPLES/map.'\$e in.\$e; done"

# ---- nothing written outside what was asked; no input overwritten ----
row import_output_is_input 2 "is the same file as the input" "$MIF" \
    'hv import in.mif --output in.mif' 'cmp -s in.mif "$SAMPLES/map.mif"'
row import_output_is_input_by_path 2 "is the same file as the input" "$MIF" \
    'hv import in.mif --output ./in.mif' 'cmp -s in.mif "$SAMPLES/map.mif"'
row import_output_is_input_hard_link 2 "is the same file as the input" "$MIF && ln in.mif out.txt" \
    'hv import in.mif --output out.txt' 'cmp -s in.mif "$SAMPLES/map.mif"'
row import_bitmap_over_its_input 1 "is the same file as the input" "$PNG" \
    'hv import d/bitmap1.png --save-bitmaps d' 'cmp -s d/bitmap1.png "$SRC/common/importfilters/bmpimport/tests/data/bare.png"'
row import_bitmap_not_written 1 "cannot write" "$PNG && echo file > plain" \
    'hv import d/bitmap1.png --save-bitmaps plain' '[ "$(cat plain)" = file ]'
row convert_page_over_its_input 2 "is the same file as the input" "$TIF" \
    'hv image convert m.tif m.tif --page 2' 'cmp -s m.tif "$SRC/platform/imaging/tests/data/tiff_2pages.tif"'
row convert_page_over_a_link_to_its_input 2 "is the same file as the input" "$TIF && ln -s m.tif l.tif" \
    'hv image convert m.tif l.tif --page 2' 'cmp -s m.tif "$SRC/platform/imaging/tests/data/tiff_2pages.tif"'
row convert_world_over_the_inputs 2 "a.tfw is the same file as the input" \
    "$TIF && mv m.tif a.tif && printf '1\n0\n0\n-1\n100\n200\n' > a.tfw" \
    'hv image convert a.tif a.tiff --world --resize 2,2' '[ "$(cat a.tfw)" = "$(printf "1\n0\n0\n-1\n100\n200")" ] && [ ! -e a.tiff ]'
row convert_writes_its_summary 0 "hvhost image convert: wrote out.png (" "$TIF" \
    'hv image convert m.tif out.png' '[ -s out.png ]'
row export_through_links 0 "wrote out.mif" \
    "$MIF && mkdir t && echo old > t/a.mif && echo old > t/a.mid && ln -s t/a.mif out.mif && ln -s t/a.mid out.mid" \
    'hv export in.mif out.mif' '[ -L out.mif ] && [ -L out.mid ] && grep -q "^Version\|^VERSION" t/a.mif && [ "$(cat t/a.mid)" != old ]'
row export_companion_over_an_input 1 "is the same file as the input" "$MIF && ln in.mid out.mid" \
    'hv export in.mif out.mif' 'cmp -s in.mid "$SAMPLES/map.mid" && [ ! -e out.mif ]'

# ---- every reader bounded by its input ----
row rle_bmp_claiming_too_much 1 "too short for its size" 'rle_bmp big.bmp' \
    'hv image convert big.bmp out.bmp' '[ ! -e out.bmp ]'
row rle_bmp_claiming_too_much_import 1 "" 'rle_bmp big.bmp' 'hv import big.bmp --summary' 'true'
row bmp_rows_beyond_the_file 1 "cut short" 'big_bmp big.bmp' \
    'hv image convert big.bmp out.png' '[ ! -e out.png ]'
row tiff_strip_too_short 1 "too short for its size" 'tiny_tiff big.tif' \
    'hv image convert big.tif out.png' '[ ! -e out.png ]'
row mid_companion_is_a_fifo 0 "" "cp '$SAMPLES/map.mif' in.mif && mkfifo in.mid" \
    'hv import in.mif --summary' '[ -p in.mid ]'
row cpg_companion_is_a_fifo 0 "" "$SHP && mkfifo in.cpg" 'hv import in.shp --summary' '[ -p in.cpg ]'
row input_is_a_fifo 1 "not a regular file" 'mkfifo in.mif' 'hv import in.mif' '[ -p in.mif ]'

# ---- exit statuses and messages ----
row import_missing_file 1 "missing.emf: cannot open it" '' 'hv import missing.emf --summary' '[ ! -e missing.emf ]'
row stdout_pipe_closed 0 "cannot write the output" "cp '$SAMPLES/sample.csv' s.csv" \
    '{ sleep 1; hv report s.csv; echo $? > hv.status; } | true' '[ "$(cat hv.status)" = 1 ]'
row grid_search_checked_before_the_data 2 "--search: the radii" '' \
    'hv grid idw missing.csv out.kvaa --search radius1=-1' '[ ! -e out.kvaa ]'
row blanks_and_a_tab_separate_columns 0 "" "printf 'x  y\tz\n1 2\t3\n4  5\t6\n7 9\t8\n' > p.dat" \
    'hv report p.dat' 'grep -q "活动数据 : *3 *$" stdout.txt'

echo "$ran cases, $failures failed"
[ "$ran" -gt 0 ] && [ "$failures" -eq 0 ]
