// The module list and the configuration report.
#include "Module.h"

#include <toolbase/ModuleList.h>

#include <platform/base/Config.h>
#include <platform/base/Kernel.h>
#include <platform/base/Library.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <link.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

// Builds lists of module files and appends a configuration report to an existing file. A list is
// made by MQStart, read by count and index, and released by MQFinish; the report uses the same
// calls for its module section. Files are recorded under their canonical path, which is what keeps
// one file from being listed twice. The report is a run of sections, each of which opens the file
// for appending and closes it again, so their order in the file is the order of the calls in
// LogConfiguration.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Sits behind the opaque pointer of the MQ functions. The vector grows only inside MQStart, so
// record addresses handed out later hold until MQFinish.
struct ModuleList {
    std::vector<MQINFO> records;
};

// The path by which two listings of one file compare equal.
std::string Canonical(const std::string& path) {
    // Symbolic links are resolved for the part of the path that exists; on an error the path is
    // used as it was given, without an exception.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// The hour is taken modulo 12: 15:05 prints as 03:05pm, and midnight and noon both print as 00,
// told apart by am and pm. Months count from 0 and years from 1900 in struct tm, hence the
// additions.
void FormatTimestamp(time_t when, char* out, size_t size) {
    struct tm local {};
    localtime_r(&when, &local);
    std::snprintf(out, size, "%02d:%02d%s %02d/%02d/%04d", local.tm_hour % 12, local.tm_min,
                  local.tm_hour < 12 ? "am" : "pm", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// A record for a module file. The files carry no version resource here, so
// version and description are "n/a" and both numbers 0.
bool AddRecord(ModuleList& list, const std::string& path, bool loaded) {
    struct stat st {};
    // True here means "carry on": false is kept for running out of memory, which makes the callers
    // give up the whole list.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true; // nothing to list (a mapping without a file)
    MQINFO info{};
    plat::CopyTruncated(info.szPath, sizeof info.szPath, Canonical(path).c_str());
    std::strcpy(info.szVersion, "n/a");
    std::strcpy(info.szDescription, "n/a");
    FormatTimestamp(st.st_mtime, info.szTimestamp, sizeof info.szTimestamp);
    // The field has 32 bits, so a larger file, say 5 GB, is shown as 4294967295 rather than as a
    // wrapped small number.
    info.dwSize = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
    info.bLoaded = loaded ? 1 : 0;
    try {
        list.records.push_back(info);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Compares against szPath, which AddRecord stored in canonical form; the argument must go through
// the same function or links to one file would look different.
bool Listed(const ModuleList& list, const std::string& path) {
    std::string canonical = Canonical(path);
    for (const MQINFO& r : list.records)
        if (canonical == r.szPath)
            return true;
    return false;
}

// Only gathers names while the loader's list is being walked; the file work follows in AddLoaded.
// Returning 0 keeps the walk going, since any other value ends it.
int CollectLoaded(dl_phdr_info* info, size_t, void* data) {
    auto* paths = static_cast<std::vector<std::string>*>(data);
    // The program's own entry has no name.
    std::string name = (info->dlpi_name && *info->dlpi_name) ? info->dlpi_name : plat::ProgramFileName();
    paths->push_back(name);
    return 0;
}

bool AddLoaded(ModuleList& list) {
    std::vector<std::string> paths;
    dl_iterate_phdr(CollectLoaded, &paths);
    for (const std::string& p : paths)
        if (!Listed(list, p) && !AddRecord(list, p, true))
            return false;
    return true;
}

// Marks what it adds as not loaded. That is right only for files absent from the list of loaded
// modules, so when both are wanted AddLoaded has to run first and Listed then skips the loaded
// ones.
bool AddProgramFolder(ModuleList& list) {
    std::string program = plat::ProgramFileName();
    if (program.empty())
        return true;
    if (!Listed(list, program) && !AddRecord(list, program, false))
        return false;
    std::error_code ec;
    std::vector<std::string> modules;
    // With the error code, a folder that cannot be opened yields no entries instead of throwing.
    // Only a final ".so" counts: "libx.so.1" has the extension ".1" and is passed over.
    for (const auto& entry : fs::directory_iterator(fs::path(program).parent_path(), ec))
        if (entry.path().extension() == ".so" && entry.is_regular_file(ec))
            modules.push_back(entry.path().string());
    // A directory is read in no particular order; sorting makes the list repeatable.
    std::sort(modules.begin(), modules.end());
    for (const std::string& m : modules)
        if (!Listed(list, m) && !AddRecord(list, m, false))
            return false;
    return true;
}

} // namespace

// Null means memory ran out. Flags that select nothing give a valid empty list, which still has to
// go to MQFinish.
void** MQStart(int flags) {
    auto* list = new (std::nothrow) ModuleList;
    if (list == nullptr)
        return nullptr;
    bool ok = true;
    if (flags & MQ_LOADED)
        ok = AddLoaded(*list);
    if (ok && (flags & MQ_PROGRAM_FOLDER))
        ok = AddProgramFolder(*list);
    if (!ok) {
        delete list;
        return nullptr;
    }
    return reinterpret_cast<void**>(list);
}

int MQCount(void* list) {
    return list ? int(static_cast<ModuleList*>(list)->records.size()) : 0;
}

// The record belongs to the list and must not be freed or used after MQFinish; a null list or an
// index outside 0 to count - 1 gives null.
MQINFO* MQGetInfo(void* list, int index) {
    if (list == nullptr || index < 0 || index >= MQCount(list))
        return nullptr;
    return &static_cast<ModuleList*>(list)->records[size_t(index)];
}

void MQFinish(void* list) {
    delete static_cast<ModuleList*>(list);
}

// ---- the configuration report ----

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kMask = "********";

// One section of the report: the file is opened at its end for the section
// and closed after it; the first short write stops the section.
class Section {
public:
    // A failed open is not an error here: file_ stays null and each write then answers false. Both
    // members are set before the body runs, so the title can already use Write.
    Section(const char* path, const std::string& title) : file_(std::fopen(path, "ab")) {
        Line("-------------------- " + title + " --------------------");
    }
    // The two blank lines are skipped after a failed write, but the file is closed either way.
    ~Section() {
        if (file_) {
            Write(std::string(kLineEnd) + kLineEnd);
            std::fclose(file_);
        }
    }
    // A copy would close the same FILE twice.
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    bool Open() const { return file_ != nullptr; }
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Write(const char* data, size_t n) {
        if (!ok_ || file_ == nullptr)
            return false;
        ok_ = std::fwrite(data, 1, n, file_) == n;
        return ok_;
    }
    bool Line(const std::string& text) { return Write(text + kLineEnd); }

private:
    FILE* file_;
    bool ok_ = true;
};

// Looks for the words anywhere in the name, ignoring case, and so hides too much rather than too
// little: MONKEY matches through KEY.
bool LooksSecret(const std::string& name) {
    static const char* const kWords[] = {"PASS", "TOKEN", "SECRET", "KEY", "CRED", "AUTH"};
    std::string upper = name;
    // toupper is undefined for negative values, which a plain char above 127 may have, hence the
    // cast to unsigned char.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* w : kWords)
        if (upper.find(w) != std::string::npos)
            return true;
    return false;
}

void WriteSummary(const char* path) {
    Section s(path, "Summary Info");
    time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    uint32_t version = plat::GetVersion();
    // The low word holds the Windows version with the major number in its low byte; the high word
    // holds the DOS version with the major number in its high byte. For 0x06160A03 this prints DOS
    // 6.22 and Windows 3.10.
    unsigned high = version >> 16, low = version & 0xFFFF;
    // The && chain stops at the first line that cannot be written.
    s.Line(plat::Format("  Date and Time: %s   %s", date, time)) &&
        s.Line(plat::Format("    DOS Version: %d.%02d", int(high >> 8), int(high & 0xFF))) &&
        s.Line(plat::Format("Windows Version: %d.%02d", int(low & 0xFF), int(low >> 8)));
}

void WriteEnvironment(const char* path) {
    Section s(path, "Environment Settings");
    s.Line(std::string("(values of variables whose names look secret are shown as ") + kMask + ")");
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        // The name and the equals sign stay, so API_KEY=abc becomes API_KEY=******** and the
        // reader still sees that it is set. An entry without an equals sign is written as it is.
        if (eq != std::string::npos && LooksSecret(entry.substr(0, eq)))
            entry = entry.substr(0, eq + 1) + kMask;
        if (!s.Line(entry))
            return;
    }
}

// A file that cannot be opened leaves a line saying so in its section, and the report goes on.
void WriteFile(const char* path, const std::string& file) {
    Section s(path, file);
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        s.Line("Can't find/open " + file);
        return;
    }
    char block[2048];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        for (size_t i = 0; i < n; ++i)
            if (block[i] == 26) // an end-of-file mark would end the report for some readers
                block[i] = ' ';
        if (!s.Write(block, n))
            break;
    }
    std::fclose(in);
}

void WriteModules(const char* path) {
    void** list = MQStart(MQ_LOADED | MQ_PROGRAM_FOLDER);
    if (list == nullptr) {
        FILE* f = std::fopen(path, "ab");
        if (f == nullptr)
            return;
        std::fputs("\n\r\n\r"
                   "The executable modules section of the report will not be\n\r"
                   "generated because the operating system was unable to\n\r"
                   "retrieve a list of modules.  This may be due to PSAPI.DLL\n\r"
                   "or another component being unavailable.\n\r"
                   "\n\r\n\r\n\r",
                   f);
        std::fclose(f);
        return;
    }
    {
        // The inner block closes the section, with its blank lines, before the list is released.
        Section s(path, "Executable Modules");
        for (int i = 0; i < MQCount(list); ++i) {
            const MQINFO* m = MQGetInfo(list, i);
            bool ok = s.Line(plat::Format(" Module=%s", m->szPath)) &&
                      s.Line(plat::Format("  Version=%s", m->szVersion)) &&
                      s.Line(plat::Format("  Description=%s", m->szDescription)) &&
                      s.Line(plat::Format("  Timestamp=%s", m->szTimestamp)) &&
                      s.Line(plat::Format("  Size=%u", m->dwSize)) &&
                      s.Line(plat::Format("  In Memory=%s", m->bLoaded ? "YES" : "NO"));
            if (!ok)
                break;
        }
    }
    MQFinish(list);
}

bool Writable(const char* path) {
    struct stat st {};
    // The test for an existing regular file comes first because opening for appending would create
    // a missing one; the open itself changes no contents.
    if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* f = std::fopen(path, "ab");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

// Only the check at the start can give 0. Later failures shorten single sections and the answer is
// still 1.
int LogConfiguration(char* reportPath, char* extraFile) {
    if (!Writable(reportPath))
        return 0;
    WriteSummary(reportPath);
    WriteEnvironment(reportPath);
    // The classic start-up files lived in the root of the boot drive, the
    // profile files in the Windows folder.
    for (const char* name : {"/CONFIG.SYS", "/AUTOEXEC.BAT"})
        WriteFile(reportPath, name);
    for (const char* name : {"/WIN.INI", "/SYSTEM.INI"})
        WriteFile(reportPath, plat::WindowsFolder() + name);
    WriteModules(reportPath);
    if (extraFile != nullptr && *extraFile)
        WriteFile(reportPath, extraFile);
    // The title is written at once; the closing blank lines follow when the object is destroyed on
    // return.
    Section end(reportPath, "End of Configuration Info");
    return 1;
}
