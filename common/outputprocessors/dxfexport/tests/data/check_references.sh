#!/bin/sh
# Writes the drawing of drawing.probe in the four forms (ASCII and binary,
# old and Release 14 layout) as the goldens the tests compare with, then has
# independent readers list what they find in them: ezdxf (python3-ezdxf)
# reads all four with an audit and lists their layer tables, GDAL's ogrinfo
# (gdal-bin) the ASCII ones.
# The listings are committed beside the goldens; the tests never run this.
#
#   check_references.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: check_references.sh BUILD_DIR}
probe="$build/bin/hvo-probe"
module="$build/lib/dxfexport.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for form in ascii binary; do
    for layout in r14 old; do
        ascii=1; [ "$form" = binary ] && ascii=0
        compat=14; [ "$layout" = old ] && compat=12
        (cd "$work" && "$probe" "$module" "$here/drawing_${form}_${layout}.dxf" "$here/drawing.probe" \
            --options "ForgetOptions=1,AllTextToAreas=0,AllStylesSame=0,FormatASCII=$ascii,FileCompatibility=$compat" \
            > /dev/null)
    done
done
/usr/bin/python3 - "$here" > "$here/ezdxf_listing.txt" <<'PY'
import sys, os, ezdxf
here = sys.argv[1]
print("ezdxf", ezdxf.__version__)
for name in sorted(f for f in os.listdir(here) if f.endswith(".dxf")):
    doc = ezdxf.readfile(os.path.join(here, name))
    auditor = doc.audit()
    print("==", name, doc.dxfversion, "audit errors", len(auditor.errors), "fixes", len(auditor.fixes))
    # The layer table as the file declares it (the audit adds no layer).
    print("  layers:", " ".join(layer.dxf.name for layer in doc.layers))
    for e in doc.modelspace():
        t = e.dxftype()
        line = [t, "layer=" + e.dxf.layer, "color=%s" % e.dxf.get("color", "-")]
        if e.dxf.hasattr("handle") and name.find("r14") >= 0:
            line.append("handle=" + e.dxf.handle)
        if t == "LWPOLYLINE":
            line.append("closed=%s" % e.closed)
            line.append("points=" + " ".join("%g,%g" % (p[0], p[1]) for p in e.get_points("xy")))
            line.append("width=%g" % e.dxf.get("const_width", 0))
        elif t == "POLYLINE":
            line.append("points=" + " ".join("%g,%g,%g" % tuple(v.dxf.location) for v in e.vertices))
        elif t == "POINT":
            line.append("at=%g,%g,%g" % tuple(e.dxf.location))
        elif t == "SOLID":
            line.append("corners=" + " ".join("%g,%g" % (e.dxf.get(v)[0], e.dxf.get(v)[1]) for v in ("vtx0", "vtx1", "vtx2", "vtx3")))
        elif t == "HATCH":
            line.append("paths=%d" % len(e.paths))
            line.append("edges=%d" % sum(len(p.edges) for p in e.paths))
        elif t == "TEXT":
            line.append("text=%r" % e.dxf.text)
            line.append("height=%g" % e.dxf.height)
        print(" ", " ".join(line))
PY
for form in r14 old; do
    echo "== drawing_ascii_$form.dxf"
    ogrinfo -ro -al -q "$here/drawing_ascii_$form.dxf" | grep -E "Layer|EntityHandle|OGRFeature|LINESTRING|POINT|POLYGON" | sed 's/^ *//'
done > "$here/ogrinfo_listing.txt" 2>&1
echo "listings written to $here"
