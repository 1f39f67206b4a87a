// The regular grid: nRow x nCol nodes spaced evenly between the x and y
// limits, with its blank value, z limits, faults, the file it came from and
// lazily computed statistics. Copies share one reference-counted node block
// until one of them writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <meshcore/UnivariateStats.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class CGrdReport;

// Grid file format codes.
enum GridFileFormat : int {
    kGridFileMissing = -1,
    kGridFileUnknown = 0,
    kGridFileKvbb = 1,
    kGridFileKvaa = 2,
    kGridFileXyz = 3,
    kGridFileDem = 4,
    kGridFileGtopo = 5,
    kGridFileKvrb = 6,
    kGridFileSdts = 7,
    kGridFileDted = 8,
};

class MESHCORE_API CGrid {
public:
    // Inclusive node ranges of a file's grid and the steps between kept rows and columns.
    struct SubGrid {
        int firstRow;
        int lastRow;
        int rowStep;
        int firstCol;
        int lastCol;
        int colStep;
    };

    static constexpr double kDefaultBlank = 1.70141e38;
    // The largest 4-byte float: the starting value of empty limits.
    static constexpr double kFloatMax = 3.4028234663852886e38;
    static constexpr int kMaxDimension = 32767;

    CGrid();
    CGrid(int nRow, int nCol);
    CGrid(const CGrid& other);
    virtual ~CGrid();
    virtual void Initialize();

    CGrid& operator=(const CGrid& other);
    CGrid& Copy(const CGrid& other) { return *this = other; }

    void Allocate(int nRow, int nCol);
    void FreeMatrix() { DecRef(); }

    // Node access; row and col are the caller's to keep in range.
    void SetNode(int row, int col, double z);
    double GetNode(int row, int col) const { return nodes_[Index(row, col)]; }
    bool GetNode(int row, int col, double& z) const {
        z = GetNode(row, col);
        return !IsBlanked(z);
    }
    void BlankNode(int row, int col) { SetNode(row, col, blankVal_); }
    bool IsBlanked(int row, int col) const { return IsBlanked(GetNode(row, col)); }
    bool IsBlanked(double z) const { return z >= blankVal_; }
    const double* GetData() const { return nodes_; }

    void SetNCol(int n) { nCol_ = n; }
    int GetNCol() const { return nCol_; }
    void SetNRow(int n) { nRow_ = n; }
    int GetNRow() const { return nRow_; }
    void SetXMin(double v) { xMin_ = v; }
    double GetXMin() const { return xMin_; }
    void SetXMax(double v) { xMax_ = v; }
    double GetXMax() const { return xMax_; }
    void SetYMin(double v) { yMin_ = v; }
    double GetYMin() const { return yMin_; }
    void SetYMax(double v) { yMax_ = v; }
    double GetYMax() const { return yMax_; }
    void SetZMin(double v) { zMin_ = v; }
    double GetZMin() const { return zMin_; }
    void SetZMax(double v) { zMax_ = v; }
    double GetZMax() const { return zMax_; }
    void SetBlankVal(double v) { blankVal_ = v; }
    double GetBlankVal() const { return blankVal_; }
    void SetRotation(double v) { rotation_ = v; }
    double GetRotation() const { return rotation_; }
    void SetFileFormat(int code) { fileFormat_ = code; }
    int GetFileFormat() const { return fileFormat_; }
    void SetFileName(const char* name) { fileName_ = name ? name : ""; }
    const char* GetFileName() const { return fileName_.c_str(); }

    // Spacing between nodes; 0 for a single row or column or an empty range.
    double GetXSize() const { return Spacing(xMin_, xMax_, nCol_); }
    double GetYSize() const { return Spacing(yMin_, yMax_, nRow_); }
    static double Spacing(double lo, double hi, int count) {
        return count >= 2 && lo < hi ? (hi - lo) / (count - 1) : 0.0;
    }

    bool AreStatsValid() const { return statsValid_; }

    // Statistics of the non-blank nodes, computed on first request after a change.
    int nNodes() { return Stats(), nNodes_; }
    int nFilled() { return Stats(), nFilled_; }
    int nBlanked() { return Stats(), nBlanked_; }
    double ZMinimum() { return Stats().Minimum; }
    double ZLowerQuartile() { return Stats().LowerQuartile; }
    double ZMedian() { return Stats().Median; }
    double ZUpperQuartile() { return Stats().UpperQuartile; }
    double ZMaximum() { return Stats().Maximum; }
    double ZMidrange() { return Stats().Midrange; }
    double ZRange() { return Stats().Range; }
    double ZInterQuartileRange() { return Stats().InterQuartileRange; }
    double ZMedianAbsDev() { return Stats().MedianAbsDev; }
    double ZMean() { return Stats().Mean; }
    double ZTrimMean() { return Stats().TrimMean; }
    double ZStandardDeviation() { return Stats().StandardDeviation; }
    double ZVariance() { return Stats().Variance; }
    double ZCoefVariation() { return Stats().CoefVariation; }
    double ZCoefSkewness() { return Stats().CoefSkewness; }
    double ZMeanSquare() { return Stats().MeanSquare; }
    double ZRootMeanSquare() { return Stats().RootMeanSquare; }
    int ZnCells() { return Stats().nCells; }
    const std::vector<int>& ZCells() { return Stats().cells; }

    void GenerateReport(CGrdReport& report, const char* title, bool computeStatistics);

    void UpdateZLimits();
    bool Validate(int checks) const;

    double Resample(double x, double y, int method) const;
    double ClippedResample(double x, double y, int method) const;
    bool ClippedResample(double x, double y, int method, double& z) const;

    bool ImportHeader(const char* path);
    bool Import(const char* path, SubGrid* sub);
    bool Export(const char* path, int code, bool updateZLimits);

protected:
    void AddRef();
    void DecRef();
    void ComputeStatistics();

private:
    struct BlockHeader {
        int32_t refs;
        int32_t unused;
    };
    static_assert(sizeof(BlockHeader) == 8);

    size_t Index(int row, int col) const { return static_cast<size_t>(row) * nCol_ + col; }
    BlockHeader* Header() const { return reinterpret_cast<BlockHeader*>(nodes_) - 1; }
    void Unshare();
    const CUnivariateStats& Stats() {
        if (!statsValid_)
            ComputeStatistics();
        return stats_;
    }
    void ReportLongForm(CGrdReport& report);

    int reserved_ = 0;
    int nCol_ = 0;
    int nRow_ = 0;
    double xMin_ = kFloatMax;
    double xMax_ = -kFloatMax;
    double yMin_ = kFloatMax;
    double yMax_ = -kFloatMax;
    double zMin_ = kFloatMax;
    double zMax_ = -kFloatMax;
    double rotation_ = 0;
    double blankVal_ = kDefaultBlank;
    double* nodes_ = nullptr; // node (0, 0); the block header lies just before it
    std::string fileName_;
    int fileFormat_ = kGridFileKvrb;
    bool statsValid_ = false;
    int nNodes_ = 0;
    int nFilled_ = 0;
    int nBlanked_ = 0;
    CUnivariateStats stats_; // the 17 values and the histogram
    // The path whose whole grid the nodes were read from; empty when they were not.
    std::string importedFrom_;
};

// Probes a file's contents for its grid format code.
MESHCORE_API int GetGridFileType(const char* path);
// The information text of a readable grid file.
MESHCORE_API bool GetGridInfo(const char* path, std::string& text);
// Maps a grid's format code to one that can be written.
MESHCORE_API int ConvertToExportFormat(int code);

} // namespace grd
