#!/usr/bin/python3
"""Makes the small foreign grid fixtures in foreign/ and their reference node
values. USGS DEM files are written by GDAL (gdal_translate); DTED, GTOPO30
and SDTS raster files are written here byte by byte and read back by GDAL for
the references. Run by hand from this folder (needs gdal-bin):

    ./make_foreign_grids.py

Each reference file foreign/NAME.ref holds "nRow nCol xMin xMax yMin yMax",
then the node values row by row from the south, "blank" for a void, as GDAL
reads them (node x and y are the centres of GDAL's pixels)."""
import os
import struct
import subprocess

OUT = "foreign"


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def values(rows, cols, void=None):
    z = [[100 * r - 7 * c + (r * c) % 3 - 150 for c in range(cols)] for r in range(rows)]
    if void:
        for (r, c) in void:
            z[r][c] = None
    return z  # row 0 is the south


def write_asc(path, z, xll, yll, cell, nodata=-32767):
    rows, cols = len(z), len(z[0])
    with open(path, "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {xll!r}\nyllcorner {yll!r}\n"
                f"cellsize {cell!r}\nNODATA_value {nodata}\n")
        for r in reversed(range(rows)):
            f.write(" ".join(str(nodata if v is None else v) for v in z[r]) + "\n")


def reference(src, name):
    """Reads src with GDAL (as an ASCII grid) into foreign/NAME.ref."""
    tmp = os.path.join(OUT, name + ".tmp.asc")
    run("gdal_translate", "-q", "-of", "AAIGrid", src, tmp)
    head, data = {}, []
    with open(tmp) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0].isalpha() or (parts and parts[0].lower().startswith(("x", "y", "n", "c", "d"))):
                head[parts[0].lower()] = float(parts[1])
            elif parts:
                data.append(parts)
    for ext in ("", ".aux.xml"):
        if os.path.exists(tmp + ext):
            os.remove(tmp + ext)
    prj = tmp[:-4] + ".prj"
    if os.path.exists(prj):
        os.remove(prj)
    rows, cols = int(head["nrows"]), int(head["ncols"])
    dx = head.get("cellsize", head.get("dx"))
    dy = head.get("cellsize", head.get("dy"))
    nodata = head.get("nodata_value")
    xmin = head["xllcorner"] + dx / 2
    ymin = head["yllcorner"] + dy / 2
    with open(os.path.join(OUT, name + ".ref"), "w") as f:
        f.write(f"{rows} {cols} {xmin!r} {xmin + (cols - 1) * dx!r} {ymin!r} {ymin + (rows - 1) * dy!r}\n")
        for r in reversed(range(rows)):
            row = data[r]
            f.write(" ".join("blank" if nodata is not None and float(v) == nodata else v for v in row) + "\n")


# ---- USGS DEM through GDAL ----

def make_dem():
    z = values(6, 5, void=[(2, 3)])
    write_asc("dem_geo.asc", z, -5.0 - 15 / 3600, 40.0 - 15 / 3600, 30 / 3600)
    run("gdal_translate", "-q", "-a_srs", "EPSG:4326", "-of", "USGSDEM", "-co", "PRODUCT=DEFAULT",
        "dem_geo.asc", os.path.join(OUT, "geo.dem"))
    z = values(5, 7, void=[(0, 0)])
    # Real UTM DEMs lie on multiples of their spacing, which the reader snaps to.
    write_asc("dem_utm.asc", z, 500010.0 - 15, 3999990.0 - 15, 30.0)
    run("gdal_translate", "-q", "-a_srs", "EPSG:32631", "-of", "USGSDEM", "-co", "PRODUCT=DEFAULT",
        "dem_utm.asc", os.path.join(OUT, "utm.dem"))
    for name in ("dem_geo.asc", "dem_utm.asc"):
        for ext in ("", ".aux.xml"):
            if os.path.exists(name + ext):
                os.remove(name + ext)
        if os.path.exists(name[:-4] + ".prj"):
            os.remove(name[:-4] + ".prj")
    reference(os.path.join(OUT, "geo.dem"), "geo.dem")
    reference(os.path.join(OUT, "utm.dem"), "utm.dem")


# ---- DTED, byte by byte ----

def angle(v, degree_digits, hemi=None):
    hemi = hemi or (("N", "S") if degree_digits == 2 else ("E", "W"))
    h = hemi[1] if v < 0 else hemi[0]
    s = round(abs(v) * 3600)
    return f"{s // 3600:0{degree_digits}d}{s // 60 % 60:02d}{s % 60:02d}{h}"


def signed_magnitude(v):
    return (0x8000 | -v) if v < 0 else v


def make_dted():
    lat0, lon0 = 40, -5
    nlat, nlon = 4, 5           # points per profile, profiles
    lat_int, lon_int = 300, 600 # tenths of a second
    z = values(nlat, nlon, void=[(1, 2)])
    lat1 = lat0 + (nlat - 1) * lat_int / 36000
    lon1 = lon0 + (nlon - 1) * lon_int / 36000
    uhl = ("UHL1" + angle(lon0, 3) + angle(lat0, 3, ("N", "S")) + f"{lon_int:04d}{lat_int:04d}" + "  15" + "U  " +
           " " * 12 + f"{nlon:04d}{nlat:04d}" + "0" + " " * 24)
    dsi = bytearray(b" " * 648)
    def put(off, text):
        dsi[off:off + len(text)] = text.encode()
    put(0, "DSIU")
    put(59, "DTED1")
    put(141, "MSL")
    put(144, "WGS84")
    corners = [(lat0, lon0), (lat1, lon0), (lat1, lon1), (lat0, lon1)]
    for k, (la, lo) in enumerate(corners):
        put(204 + 15 * k, angle(la, 2) + angle(lo, 3))
    put(273, f"{lat_int:04d}{lon_int:04d}{nlat:04d}{nlon:04d}")
    acc = "ACC" + " " * 2697
    body = bytearray()
    for c in range(nlon):
        rec = bytearray([0xAA]) + struct.pack(">I", c)[1:] + struct.pack(">HH", c, 0)
        for r in range(nlat):
            v = z[r][c]
            rec += struct.pack(">H", 0xFFFF if v is None else signed_magnitude(v))
        rec += struct.pack(">I", sum(rec) & 0xFFFFFFFF)
        body += rec
    path = os.path.join(OUT, "cell.dt1")
    with open(path, "wb") as f:
        f.write(uhl.encode() + bytes(dsi) + acc.encode() + bytes(body))
    # GDAL 3.6 places the inner points of a profile this short out of order,
    # so this cell's reference is the values written here.
    write_ref(os.path.join(OUT, "cell.dt1.ref"), z, lon0, lon1, lat0, lat1)


def make_dted_gdal():
    """A level-0 cell north of 80 degrees (21 profiles of 121 points) written by GDAL."""
    rows, cols = 121, 21
    z = [[3 * r - 11 * c + (r * c) % 5 - 40 for c in range(cols)] for r in range(rows)]
    z[3][4] = None
    with open("dted.asc", "w") as f:
        f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {10 - 90 / 3600!r}\nyllcorner {80 - 15 / 3600!r}\n"
                f"dx {180 / 3600!r}\ndy {30 / 3600!r}\nNODATA_value -32767\n")
        for r in reversed(range(rows)):
            f.write(" ".join(str(-32767 if v is None else v) for v in z[r]) + "\n")
    path = os.path.join(OUT, "gdal.dt0")
    run("gdal_translate", "-q", "-a_srs", "EPSG:4326", "-of", "DTED", "dted.asc", path)
    os.remove("dted.asc")
    reference(path, "gdal.dt0")


def write_ref(path, z, xmin, xmax, ymin, ymax):
    with open(path, "w") as f:
        f.write(f"{len(z)} {len(z[0])} {xmin!r} {xmax!r} {ymin!r} {ymax!r}\n")
        for row in z:
            f.write(" ".join("blank" if v is None else str(v) for v in row) + "\n")


# ---- GTOPO30, byte by byte ----

def make_gtopo():
    rows, cols = 5, 6
    z = values(rows, cols, void=[(4, 1)])
    nodata = -9999
    dim = 0.00833333333333
    ulx, uly = 20.00416666666667, 39.99583333333333
    stem = os.path.join(OUT, "tile")
    with open(stem + ".hdr", "w") as f:
        f.write(f"BYTEORDER      M\nLAYOUT       BIL\nNROWS         {rows}\nNCOLS         {cols}\n"
                f"NBANDS        1\nNBITS         16\nBANDROWBYTES         {2 * cols}\n"
                f"TOTALROWBYTES        {2 * cols}\nBANDGAPBYTES         0\nNODATA        {nodata}\n"
                f"ULXMAP        {ulx!r}\nULYMAP        {uly!r}\nXDIM          {dim!r}\nYDIM          {dim!r}\n")
    flat = [v for r in reversed(range(rows)) for v in z[r]]
    real = [v for v in flat if v is not None]
    with open(stem + ".stx", "w") as f:
        f.write(f"1 {min(real)} {max(real)} 12.5 3.25\n")
    with open(stem + ".dem", "wb") as f:
        for v in flat:
            f.write(struct.pack(">h", nodata if v is None else v))
    reference(stem + ".dem", "tile.dem")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    make_dem()
    make_dted()
    make_dted_gdal()
    make_gtopo()
