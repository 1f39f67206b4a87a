// The report sink: every report of the library (data set, grid, volume,
// cross-validation, search, faults, ...) is text written to a CGrdReport that
// the host implements, with tab stops, a font size, two styles and a colour.
#pragma once

#include <cstdarg>
#include <vector>

#include <meshcore/meshcore_export.h>

namespace grd {

class MESHCORE_API CGrdReport {
public:
    // The width of one character column in the host's horizontal units; every
    // tab stop the library sets is a multiple of it.
    static constexpr int kColumnUnits = 115;
    // Font sizes: headings of levels 1 to 4, and the body size every
    // formatting member returns to.
    static constexpr int kHeading1Size = 400;
    static constexpr int kHeading2Size = 300;
    static constexpr int kHeading3Size = 200;
    static constexpr int kHeading4Size = 200;
    static constexpr int kBodySize = 200;
    // The colour of error lines (0x00BBGGRR: red).
    static constexpr int kErrorColor = 255;

    CGrdReport() = default;
    CGrdReport(const CGrdReport&) = default;
    CGrdReport& operator=(const CGrdReport&) = default;
    virtual ~CGrdReport();

    // The primitives the host implements, in this order.
    virtual void PushFormat() = 0;                // save the character format
    virtual void PopFormat() = 0;                 // restore the saved format
    virtual void SetFontSize(int size) = 0;       // 400, 300, 200
    virtual void SetStrong(bool on) = 0;          // the first character style
    virtual void SetEmphasis(bool on) = 0;        // the second character style
    virtual void SetUnderline(bool on) = 0;       // for the host; the library never calls it
    virtual void SetAlignment(int alignment) = 0; // for the host; the library never calls it
    virtual void SetColor(int colour) = 0;        // 0x00BBGGRR
    // Tab stops, ascending, in the host's horizontal units.
    virtual void SetTabs(const int* stops, int count) = 0;
    // Appends text: "\n" ends a line, "\t" moves to the next tab stop.
    virtual void Write(const char* text) = 0;
    virtual void Clear() = 0; // for the host; the library never calls it

    // Writes n dashes (one Write, none when n <= 0), then a line feed when asked.
    void ReportLine(int n, bool lineFeed);
    // One of the four fixed sets of tab stops (0 to 3).
    void SetTabStyle(int style);
    // count (1..32) stops every width (at least 1) columns.
    void SetTabSpacing(int width, int count);
    // The first stop at column first, then count - 1 more every width columns.
    void SetTabSpacing(int first, int width, int count);
    // Level 1 is framed by rules above and below; 2 and 3 are lines of their
    // own; 4 is run in; other levels are emphasised lines.
    void Heading(int level, const char* text);
    // An error line "ERROR: text" in red, bold at the size of kind 1 to 3,
    // emphasised for other kinds; the format is restored afterwards.
    void ReportError(int kind, const char* text);
    // printf-style output of any length.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A bar chart of bins counts (at least bins values), labelled with each
    // bin's upper bound; nothing when bins < 1 or every count is below 1.
    void Histogram(double min, double max, int bins, std::vector<int> counts);
    // The local date and time, with its line feed.
    void TimeStamp();

protected:
    // Formats at most size - 1 bytes; false (nothing written) when the text
    // does not fit.
    bool InternalPrintf(int size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
};

} // namespace grd
