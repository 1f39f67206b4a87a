// The table of grid file formats and the dispatch through it behind CGrid's
// ImportHeader, Import and Export and the file type and information queries.
#include "ForeignIO.h"
#include "GridIO.h"

#include "MFCFile.h"
#include "Utility.h"

#include <meshcore/Grid.h>

#include <filesystem>
#include <iterator>

namespace grd {

namespace {

// The entry points whose own signatures differ from the table's.

bool ReadKvrbHeaderAt(const char* path, CGrid& grid) {
    CMFCFile file;
    return ReadKvrbHeader(file, path, grid);
}
bool ReadKvrbAt(const char* path, CGrid& grid, const CGrid::SubGrid* sub) {
    CMFCFile file;
    return ReadKvrbGrid(file, path, grid, sub);
}
bool KvrbInfoAt(const char* path, std::string& text) {
    CMFCFile file;
    return GetKvrbInfo(file, path, text);
}
bool WriteKvrbAt(const CGrid& grid, const char* path) {
    CMFCFile file;
    return WriteKvrbGrid(file, grid, path);
}

// The foreign readers take the path from the grid, which Import has set.
bool ReadDemAt(const char*, CGrid& grid, const CGrid::SubGrid* sub) {
    return ReadDemGrid(grid, sub);
}
bool ReadGtopoAt(const char*, CGrid& grid, const CGrid::SubGrid* sub) {
    return ReadGtopoGrid(grid, sub);
}
bool ReadSdtsAt(const char*, CGrid& grid, const CGrid::SubGrid* sub) {
    return ReadSdtsGrid(grid, sub);
}
bool ReadDtedAt(const char*, CGrid& grid, const CGrid::SubGrid* sub) {
    return ReadDtedGrid(grid, sub);
}

// In probe order: the version-6 tags first, the formats known by their
// companions or by fields deep in a header after them. XYZ text is written
// only: it has no identify.
const GridFormat kFormats[] = {
    {kGridFileKvbb, "KVBB", IsKvbbGridFile, ReadKvGridHeader, ReadKvbbGrid, GetKvGridInfo, WriteKvbbGrid},
    {kGridFileKvaa, "KVAA", IsKvaaGridFile, ReadKvGridHeader, ReadKvaaGrid, GetKvGridInfo, WriteKvaaGrid},
    {kGridFileDem, "DEM", IsDemFile, ReadDemHeaderIntoGrid, ReadDemAt, GetDemInfo, nullptr},
    {kGridFileGtopo, "GTOPO30", IsGtopoFile, ReadGtopoHeaderIntoGrid, ReadGtopoAt, GetGtopoInfo, nullptr},
    {kGridFileKvrb, "KVRB", IsKvrbGridFile, ReadKvrbHeaderAt, ReadKvrbAt, KvrbInfoAt, WriteKvrbAt},
    {kGridFileSdts, "SDTS", IsSdtsRasterFile, GetSdtsGeometry, ReadSdtsAt, GetSdtsInfo, nullptr},
    {kGridFileDted, "DTED", IsDtedFile, ReadDtedHeaderIntoGrid, ReadDtedAt, GetDtedInfo, nullptr},
    {kGridFileXyz, "XYZ", nullptr, nullptr, nullptr, nullptr, WriteXyzGrid},
};

// The format of a file, or the missing/unknown code; the format's entry when found.
int ProbeGridFile(const char* path, const GridFormat*& format) {
    format = nullptr;
    std::error_code error;
    if (path == nullptr || !std::filesystem::exists(path, error))
        return kGridFileMissing;
    // Folders and devices hold no grid.
    if (!std::filesystem::is_regular_file(path, error))
        return kGridFileUnknown;
    format = IdentifyGridFormat(GridProbe::Of(path));
    return format != nullptr ? format->code : kGridFileUnknown;
}

[[noreturn]] void NoSuchEntry() {
    GRD_HERE();
    ThrowError(-1);
}

} // namespace

GridProbe GridProbe::Of(const char* path) {
    GridProbe probe;
    probe.path = path;
    CMFCFile file;
    if (file.Open(path, CMFCFile::kModeRead))
        probe.size = file.Read(probe.bytes, static_cast<unsigned>(kBytes));
    return probe;
}

const GridFormat* GridFormatsBegin() {
    return std::begin(kFormats);
}

const GridFormat* GridFormatsEnd() {
    return std::end(kFormats);
}

const GridFormat* FindGridFormat(int code) {
    for (const GridFormat& format : kFormats)
        if (format.code == code)
            return &format;
    return nullptr;
}

const GridFormat* IdentifyGridFormat(const GridProbe& probe) {
    for (const GridFormat& format : kFormats)
        if (format.identify != nullptr && format.identify(probe))
            return &format;
    return nullptr;
}

int GetGridFileType(const char* path) {
    const GridFormat* format;
    return ProbeGridFile(path, format);
}

bool GetGridInfo(const char* path, std::string& text) {
    const GridFormat* format;
    ProbeGridFile(path, format);
    return format != nullptr && format->info(path, text);
}

int ConvertToExportFormat(int code) {
    const GridFormat* format = FindGridFormat(code);
    return format != nullptr && format->write != nullptr ? code : kGridFileKvrb;
}

bool CGrid::ImportHeader(const char* path) {
    const GridFormat* format;
    int type = ProbeGridFile(path, format);
    if (type == kGridFileMissing)
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    if (format == nullptr)
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    if (!format->readHeader(path, *this))
        return false;
    DecRef();
    fileFormat_ = type;
    fileName_ = path;
    return true;
}

bool CGrid::Import(const char* path, SubGrid* sub) {
    // Nodes read whole from this very file are already what the file holds.
    if (sub == nullptr && nodes_ != nullptr && !importedFrom_.empty() && importedFrom_ == path)
        return true;
    const GridFormat* format;
    int type = ProbeGridFile(path, format);
    if (type == kGridFileMissing)
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    if (format == nullptr)
        return GRD_REPORT_ERROR(kErrNotValidFile, path, "grid");
    fileName_ = path;
    fileFormat_ = type;
    if (!format->read(path, *this, sub)) {
        DecRef();
        return false;
    }
    if (sub == nullptr)
        importedFrom_ = path;
    return true;
}

bool CGrid::Export(const char* path, int code, bool updateZLimits) {
    if (updateZLimits)
        UpdateZLimits();
    GRD_ASSERT(nCol_ >= 2 && nRow_ >= 2 && xMin_ < xMax_ && yMin_ < yMax_ && zMin_ <= zMax_);
    GRD_ASSERT(code >= kGridFileKvbb && code <= kGridFileKvrb);
    GRD_ASSERT(nodes_ != nullptr);
    const GridFormat* format = FindGridFormat(code);
    if (format == nullptr || format->write == nullptr)
        NoSuchEntry();
    return format->write(*this, path);
}

} // namespace grd
