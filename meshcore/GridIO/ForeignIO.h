// Readers of the foreign elevation formats behind the grid file dispatch:
// USGS DEM, GTOPO30, SDTS raster transfers and DTED cells. Their binary
// values are big-endian.
#pragma once

#include "GridIO.h"

#include <meshcore/Grid.h>

#include <string>

namespace grd {

// USGS DEM (format code 4).
bool IsDemFile(const GridProbe& probe);
bool ReadDemHeaderIntoGrid(const char* path, CGrid& grid);
bool ReadDemGrid(CGrid& grid, const CGrid::SubGrid* sub);
bool GetDemInfo(const char* path, std::string& text);

// GTOPO30 (format code 5).
bool IsGtopoFile(const GridProbe& probe);
bool ReadGtopoHeaderIntoGrid(const char* path, CGrid& grid);
bool ReadGtopoGrid(CGrid& grid, const CGrid::SubGrid* sub);
bool GetGtopoInfo(const char* path, std::string& text);

// SDTS raster transfer (format code 7).
bool IsSdtsRasterFile(const GridProbe& probe);
bool GetSdtsGeometry(const char* path, CGrid& grid);
bool ReadSdtsGrid(CGrid& grid, const CGrid::SubGrid* sub);
bool GetSdtsInfo(const char* path, std::string& text);

// DTED (format code 8).
bool IsDtedFile(const GridProbe& probe);
bool ReadDtedHeaderIntoGrid(const char* path, CGrid& grid);
bool ReadDtedGrid(CGrid& grid, const CGrid::SubGrid* sub);
bool GetDtedInfo(const char* path, std::string& text);

// Shared by the readers.

// The path of a sibling file: path with its extension replaced by `extension`,
// found case-insensitively in the same folder (the exact name first). When
// no such file exists, the exact name is returned.
std::string FindSibling(const char* path, const char* extension);

// The same name with `ending` replacing the last characters of the file
// name before the extension, found case-insensitively. False when the name
// has no extension or is too short.
bool FindModuleSibling(const char* path, const char* module, std::string& out);

// Grid limits from the four corners (south-west, north-west, north-east,
// south-east). With snap (projected coordinates) each limit is the outermost
// corner of its side snapped inward to a multiple of the spacing, then one
// more step inward when the snapped corner lies outside the side.
struct CornerLimits {
    double xMin, xMax, yMin, yMax;
};
CornerLimits ComputeCornerLimits(const double x[4], const double y[4], double xs, double ys, bool snap);

// The progress caption of the readers, "reading <name>...".
std::string ReadingCaption(const char* name);

} // namespace grd
