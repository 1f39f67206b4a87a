// What the commands that run import filters share: the profile's filter
// list and the choice of a filter for a file (read and loaded through
// drawcore's loader), the shipped profile beside the program, and the
// plug-ins' reports.
#pragma once

#include <string>
#include <vector>

#include <drawcore/HviLoad.h>
#include <hviframework/HviProtocol.h>
#include <platform/base/Files.h>
#include <toolbase/Error.h>

namespace hvhost::imp {

inline constexpr const char* kFilterSection = "HV Import Filters";

struct FilterEntry {
    std::string description, dll, extension; // extension in lower case
};

// The entries of the "HV Import Filters" section of the caller instance's
// profile (at most 50), as drawcore's loader reads them.
std::vector<FilterEntry> ReadFilterList();

// The filter module for file: filter when given, else the one module the
// list names for the file's extension. "" with a message otherwise.
std::string ChooseFilter(const std::string& file, const std::string& filter,
                         const std::vector<FilterEntry>& entries, std::string& error);

// hvhost.ini beside the program, "" when there is none.
std::string ShippedProfile();

// The profile a command reads: the given one, else the shipped one (when
// shipped is true), else fallback written into a temporary that lives as
// long as the choice. False with a message when none can be had.
class ProfileChoice {
public:
    bool Choose(const std::string& given, const char* fallback, std::string& error, bool shipped = true);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    plat::TempFile temporary_;
};

// The import filters' and output processors' reports on stderr as
// "SHORTNAME id: text"; version notes are not shown.
int PrintReport(const _HVERRINFO* info);

std::string Lower(std::string s);

// The host's pen sample for filters' option dialogs (HviFunctionTable's
// DrawLineSample): action 2 draws the pen (an HviLineBundle, width in inches)
// as a line across the middle of rect; the start and end of a paint (0 and 1)
// need nothing.
int32_t DrawPenSample(int32_t action, plat::HWND window, void* dc, const void* rect, void* pen);

// Loads the filter for file into f: the module --filter names, else the one
// the list names for its extension. False with a message for the user in
// error, or with error empty when drawcore's loader reported why.
bool OpenFilter(drawcore::ImportFilter& f, const std::string& file, const std::string& filter,
                const std::vector<FilterEntry>& entries, std::string& error);

} // namespace hvhost::imp
