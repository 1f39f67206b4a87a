/*
 * Builds the text of a report and passes it on through Write, with tab stops handed over through
 * SetTabs. Headings, errors, rules, formatted text, histograms and the time stamp are composed
 * here from those calls and the format setters. The current format is shared state: Heading ends
 * by switching back to body size, while ReportError saves and restores whatever its caller had.
 * Histogram relies on its tab stops being set before the rows are written, because each row holds
 * a tab.
 */
#include <meshcore/GrdReport.h>

#include "Utility.h"

#include <platform/base/Numbers.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace grd {

namespace {

// Rules are drawn with em dashes, one per character column.
const char kDash[] = "\xE2\x80\x94";

// Only the first count entries of stops are meaningful; shorter sets leave the rest zero.
struct TabStyle {
    int count;
    int stops[20];
};

// The four fixed sets of tab stops, in host units.
const TabStyle kTabStyles[] = {
    {20, {1150,  2300,  3450,  4600,  5750,  6900,  8050,  9200,  10350, 11500,
          12650, 13800, 14950, 16100, 17250, 18400, 19550, 20700, 21850, 23000}},
    {5, {3450, 5750, 8050, 10350, 12650}},
    {10, {1725, 3450, 5175, 6900, 8625, 10350, 12075, 13800, 15525, 17250}},
    {8, {575, 2300, 4025, 5750, 7475, 9200, 10925, 12650}},
};

constexpr int kMaxTabs = 32;

// Histogram layout: the label column, the rule width and the longest bar.
constexpr int kHistogramTabWidth = 13;
constexpr int kHistogramTabCount = 3;
constexpr int kHistogramRule = 43;
constexpr int kHistogramBar = 50;
// A bar is count * 50 / largest characters, rounded up. Integer arithmetic:
// adding 0.9999999999999998 in doubles rounds 50 + that to 51 and makes the
// longest bar one too long.
int BarLength(int count, int largest) {
    // largest must be at least 1, which Histogram ensures before calling.
    if (count <= 0)
        return 0;
    // Widened first, since count * 50 overflows a 32-bit int once count passes 42,949,672.
    int64_t scaled = static_cast<int64_t>(count) * kHistogramBar;
    // With largest 200, a count of 1 gives (50 + 199) / 200 = 1, so a nonempty bin still shows; a
    // count of 200 gives exactly 50.
    return static_cast<int>((scaled + largest - 1) / largest);
}

int ClampTabCount(int count) {
    return std::clamp(count, 1, kMaxTabs);
}

} // namespace

CGrdReport::~CGrdReport() = default;

// With n at 0 or below, only the line feed is written, or nothing at all without it.
void CGrdReport::ReportLine(int n, bool lineFeed) {
    std::string rule;
    for (int i = 0; i < n; ++i)
        rule += kDash;
    if (lineFeed)
        rule += '\n';
    if (!rule.empty())
        Write(rule.c_str());
}

void CGrdReport::SetTabStyle(int style) {
    // Valid styles are 0 to 3, the indexes of the table above.
    GRD_ASSERT(style >= 0 && style < static_cast<int>(std::size(kTabStyles)));
    SetTabs(kTabStyles[style].stops, kTabStyles[style].count);
}

void CGrdReport::SetTabSpacing(int width, int count) {
    // Keeps the count within the stops array and at least 1.
    count = ClampTabCount(count);
    width = std::max(width, 1);
    int stops[kMaxTabs];
    // Width 13 and count 3 put stops at columns 13, 26 and 39.
    for (int k = 0; k < count; ++k)
        stops[k] = (k + 1) * kColumnUnits * width;
    SetTabs(stops, count);
}

void CGrdReport::SetTabSpacing(int first, int width, int count) {
    count = ClampTabCount(count);
    width = std::max(width, 1);
    int stops[kMaxTabs];
    // The first stop stands apart from the even spacing: first 10, width 5, count 3 give columns
    // 10, 15 and 20.
    stops[0] = kColumnUnits * first;
    for (int k = 1; k < count; ++k)
        stops[k] = stops[k - 1] + kColumnUnits * width;
    SetTabs(stops, count);
}

void CGrdReport::Heading(int level, const char* text) {
    switch (level) {
    case 1: {
        // The rules span two thirds of the text's characters.
        int rule = static_cast<int>(2 * plat::Utf8Length(text)) / 3;
        SetFontSize(kHeading1Size);
        SetStrong(true);
        ReportLine(rule, true);
        Write(text);
        Write("\n");
        ReportLine(rule, true);
        SetStrong(false);
        SetFontSize(kBodySize);
        Write("\n");
        break;
    }
    case 2:
    case 3:
        SetFontSize(level == 2 ? kHeading2Size : kHeading3Size);
        SetStrong(true);
        Write(text);
        Write("\n");
        SetStrong(false);
        SetFontSize(kBodySize);
        break;
    // Level 4 writes no line feed, so the text that follows continues on the heading's line.
    case 4:
        SetFontSize(kHeading4Size);
        SetStrong(true);
        Write(text);
        SetStrong(false);
        SetFontSize(kBodySize);
        break;
    default:
        SetFontSize(kBodySize);
        SetEmphasis(true);
        Write(text);
        Write("\n");
        SetEmphasis(false);
        SetFontSize(kBodySize);
        break;
    }
}

void CGrdReport::ReportError(int kind, const char* text) {
    static const int kKindSizes[] = {kHeading1Size, kHeading2Size, kHeading3Size};
    // Size, weight and colour all change below, so the caller's format is saved first.
    PushFormat();
    if (kind >= 1 && kind <= 3) {
        SetFontSize(kKindSizes[kind - 1]);
        SetStrong(true);
    } else {
        SetFontSize(kBodySize);
        SetEmphasis(true);
    }
    SetColor(kErrorColor);
    Write("\nERROR: ");
    Write(text);
    Write("\n");
    PopFormat();
}

void CGrdReport::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = plat::VFormat(format, args);
    va_end(args);
    Write(text.c_str());
}

bool CGrdReport::InternalPrintf(int size, const char* format, va_list args) {
    // size includes the terminating null, so the longest text that fits has size - 1 characters.
    if (size < 1)
        return false;
    std::string buffer(static_cast<size_t>(size), '\0');
    plat::CLocaleScope cLocale; // report numbers keep '.' whatever the host's locale
    int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    // vsnprintf returns the full length needed, so n >= size means the text was cut; nothing is
    // written then.
    if (n < 0 || n >= size)
        return false;
    buffer.resize(static_cast<size_t>(n));
    Write(buffer.c_str());
    return true;
}

// counts is taken by value, so padding it leaves the caller's list alone.
void CGrdReport::Histogram(double min, double max, int bins, std::vector<int> counts) {
    if (bins < 1)
        return;
    // A short list counts as zeros beyond its end.
    if (counts.size() < static_cast<size_t>(bins))
        counts.resize(static_cast<size_t>(bins), 0);
    // Entries past bins are ignored, both for the scale and for the rows.
    int largest = *std::max_element(counts.begin(), counts.begin() + bins);
    if (largest < 1)
        return;
    SetTabSpacing(kHistogramTabWidth, kHistogramTabCount);
    ReportLine(kHistogramRule, true);
    for (int i = 0; i < bins; ++i) {
        // The label is the bin's upper edge: 0 to 10 in 5 bins prints 2, 4, 6, 8 and 10.
        Printf("%14.4E \t|", min + (i + 1) * (max - min) / bins);
        std::string bar(static_cast<size_t>(BarLength(counts[i], largest)), 'X');
        bar += '\n';
        Write(bar.c_str());
    }
    ReportLine(kHistogramRule, true);
}

void CGrdReport::TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64] = "\n";
    // tm_year counts from 1900, so years from 9900 on print just the line feed. asctime_r ends its
    // text with a line feed of its own.
    if (localtime_r(&now, &local) != nullptr && local.tm_year < 8000)
        asctime_r(&local, text);
    Printf("%s", text);
}

} // namespace grd
