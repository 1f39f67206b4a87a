/*
 * Writes polylines to a text file, pulling the vertex counts and coordinates through two callbacks
 * so that it needs no polyline type of its own. One string buffer is formatted and written line by
 * line, the count of a polyline before its vertices. The host can cancel between polylines, which
 * abandons the file instead of closing it.
 */
#include "PolylineFile.h"

#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <string>

namespace grd {

namespace {

// One vertex line; FormatString puts '.' as the decimal point whatever the locale.
void FormatVertex(std::string& text, int dimensions, const double* v) {
    if (dimensions == 2)
        FormatString(text, "%.14g,%.14g\n", v[0], v[1]);
    else
        FormatString(text, "%.14g,%.14g,%.14g\n", v[0], v[1], v[2]);
}

} // namespace

bool SavePolylines(const char* path, const char* caption, int dimensions, size_t count,
                   const std::function<size_t(size_t)>& size,
                   const std::function<void(size_t, size_t, double*)>& coordinates) {
    // Comes before the open, so an empty set neither creates a file nor replaces an existing one.
    if (count == 0)
        return true;
    GRD_ASSERT(dimensions == 2 || dimensions == 3);
    CMFCStdioFile file;
    if (!file.Open(path, CMFCFile::kModeWrite | CMFCFile::kCreate | CMFCFile::kText))
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    CProgress progress(caption, 3);
    const int n = static_cast<int>(count);
    std::string text;
    for (int k = 0; k < n; ++k) {
        if (!progress.SetProgress(k, n)) {
            // A cancelled write leaves the earlier file as it was.
            file.Abandon();
            return false;
        }
        const size_t vertices = size(static_cast<size_t>(k));
        FormatString(text, "%d\n", static_cast<int>(vertices));
        file.WriteString(text.c_str());
        for (size_t i = 0; i < vertices; ++i) {
            // Three slots whatever the dimensions, zeroed for each vertex so that nothing carries
            // over from the one before.
            double v[3] = {};
            coordinates(static_cast<size_t>(k), i, v);
            FormatVertex(text, dimensions, v);
            file.WriteString(text.c_str());
        }
    }
    file.Close();
    return true;
}

} // namespace grd
