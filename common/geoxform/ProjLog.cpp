// The diagnostic log: switched on by GEOXFORMLOG when the library loads; every
// write opens, appends and closes the file so the log survives a crash.
#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjError.h>
#include <geoxform/StatePlane.h>
#include <platform/base/Numbers.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Geoxform {

// Keeps the library's diagnostic log and writes projection records into it in readable form. A
// static session object switches the log on while the library loads and adds a closing banner when
// it is destroyed. The on flag and file name live in one shared state object, which ProjLogInit
// replaces and every write consults. Formatted output passes through ProjLogPrintf to
// ProjLogWrite, the one place that touches the file, so text sent before ProjLogInit turns the log
// on is dropped.
const char* ProjTypeName(int type);

namespace {

constexpr size_t kNameLimit = 4096;
// A formatted text is cut to 1039 characters, and ProjLogWrite then passes on at most 1023 bytes
// of it. A 1500-character text is therefore cut twice, while ProjLogPrintf still returns 1500.
constexpr size_t kFormatBuffer = 1040;
constexpr size_t kWriteLimit = 1023;
constexpr const char* kDefaultName = "debug.log";
constexpr const char* kLogFileName = "geoxform.log";
constexpr const char* kRule = "--------------------------------------------------------------------------\n";

struct LogState {
    bool on = false;
    std::string fileName = kDefaultName;
};

// The state is a function-local static, built on the first call, so it is ready when kSession's
// constructor reaches it during static initialisation.
LogState& State() {
    static LogState state;
    return state;
}

// An empty variable counts as unset. Without a usable XDG_STATE_HOME or HOME the log goes to the
// current directory.
std::string StateFolder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return ".";
    return std::string(home) + "/.local/state";
}

// Creates the state folder (and ~/.local before it) when missing.
void MakeFolder(const std::string& folder) {
    // The search starts at index 1 so the root slash does not yield an empty path. For
    // "/home/u/.local/state" this makes "/home", "/home/u" and "/home/u/.local", and the call
    // after the loop makes the last level. Results are ignored because mkdir also fails on folders
    // that already exist.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
}

const char* YesNo(bool value) {
    return value ? "true" : "false";
}

void WriteStamp(const char* what) {
    const std::time_t now = std::time(nullptr);
    char stamp[64];
    const std::tm* local = std::localtime(&now);
    // strftime returns 0 when the text does not fit, which leaves the buffer unusable. Both the
    // stamp and its "?" fallback carry the newline that ends the banner line.
    if (!local || std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y\n", local) == 0)
        std::strcpy(stamp, "?\n");
    ProjLogPrintf("GEOXFORM.DLL log output %s at %s", what, stamp);
}

// Reads GEOXFORMLOG once, when the library is loaded, and brackets the
// session in the log.
struct LogSession {
    LogSession() {
        // Only the presence of the variable counts: an empty value or "0" switches the log on too.
        if (!std::getenv("GEOXFORMLOG"))
            return;
        const std::string folder = StateFolder();
        MakeFolder(folder);
        ProjLogInit(true, (folder + "/" + kLogFileName).c_str());
        ProjLogWrite("\n");
        ProjLogWrite(kRule);
        WriteStamp("started");
        ProjLogWrite(kRule);
    }
    // Tests the current state and not the environment, so a later ProjLogInit decides whether the
    // closing banner is written and to which file.
    ~LogSession() {
        if (!ProjLogEnabled())
            return;
        ProjLogWrite(kRule);
        WriteStamp("ended");
        ProjLogWrite(kRule);
        ProjLogWrite("\n");
    }
};

const LogSession kSession;

} // namespace

// Only names the path and creates no folder. The string is built once, so later changes to the
// environment have no effect and the returned pointer stays valid between calls.
const char* ProjLogDefaultPath() {
    static const std::string path = StateFolder() + "/" + kLogFileName;
    return path.c_str();
}

// Opens nothing; a bad path shows only as writes that do nothing. The name is copied, and a null
// one selects kDefaultName, relative to the current directory.
void ProjLogInit(bool on, const char* fileName) {
    LogState& state = State();
    state.on = on;
    state.fileName = fileName ? std::string(fileName).substr(0, kNameLimit) : kDefaultName;
}

bool ProjLogEnabled() {
    return State().on;
}

int ProjLogPrintf(const char* format, ...) {
    if (!State().on || !format)
        return 0;
    va_list args;
    va_start(args, format);
    std::string text = plat::FormatCV(format, args);
    va_end(args);
    // The length is taken before the cut, so the caller gets the size of the whole formatted text.
    const int length = static_cast<int>(text.size());
    // A longer text is cut to the buffer it has always been formatted into.
    if (text.size() >= kFormatBuffer)
        text.resize(kFormatBuffer - 1);
    ProjLogWrite(text.c_str());
    return length;
}

// Takes the text literally, so percent signs need no escaping here.
void ProjLogWrite(const char* text) {
    const LogState& state = State();
    if (!state.on || !text)
        return;
    // O_APPEND puts each write at the current end of the file, O_NOFOLLOW makes the open fail if
    // the last path component is a symbolic link, and mode 0600 gives a new file to its owner
    // alone.
    const int fd =
        ::open(state.fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const size_t length = std::min(std::strlen(text), kWriteLimit);
    size_t done = 0;
    // write may accept fewer bytes than asked, so the loop continues from where it stopped. An
    // error or a zero count drops the rest.
    while (done < length) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void ProjLogDumpProjData(const PROJDATA* data) {
    if (!State().on || !data)
        return;
    const PROJDATA& d = *data;
    const char* typeName = ProjTypeName(d.Type);
    ProjLogPrintf("  PROJDATA (Pointer=%p)\n", static_cast<const void*>(data));
    ProjLogPrintf("    Type:            %d (%s)\n", static_cast<int>(d.Type),
                  typeName ? typeName : "UNKNOWN");
    const struct {
        const char* label;
        double value;
    } values[] = {{"Scale:", d.Scale}, {"xOrg:", d.xOrg}, {"yOrg:", d.yOrg}, {"Lat0:", d.Lat0},
                  {"Lon0:", d.Lon0},   {"Lat1:", d.Lat1}, {"Lat2:", d.Lat2}, {"Lat3:", d.Lat3},
                  {"Lon1:", d.Lon1},   {"Lon2:", d.Lon2}, {"Lon3:", d.Lon3}, {"K0:", d.K0}};
    for (const auto& v : values)
        ProjLogPrintf("    %-17s%f\n", v.label, v.value);
    ProjLogPrintf("    bSouth:          %s\n", YesNo(d.bSouth));
    char name[512];
    // ProjGetStateZoneInfo empties the name before its lookup, so an empty first character means
    // the zone is unknown.
    ProjGetStateZoneInfo(d.Zone, name, nullptr);
    ProjLogPrintf("    Zone:            %d (%s)\n", static_cast<int>(d.Zone), name[0] ? name : "UNKNOWN");
    ProjLogPrintf("    bUseAlpha:       %s\n", YesNo(d.bUseAlpha));
    ProjLogPrintf("    Alpha:           %f\n", d.Alpha);
    ProjLogPrintf("    bRotate:         %s\n", YesNo(d.bRotate));
    ProjLogPrintf("    bUOffset:        %s\n", YesNo(d.bUOffset));
    // The name buffer is reused from the zone lookup, so the returned flag, not the buffer's
    // content, decides whether it is printed.
    const bool known = EllipsoidInfo(d.Ellipsoid, name, nullptr, nullptr);
    ProjLogPrintf("    Ellipsoid:       %d (%s)\n", static_cast<int>(d.Ellipsoid), known ? name : "UNKNOWN");
    ProjLogPrintf("    MajorRadius:     %f\n", d.MajorRadius);
    ProjLogPrintf("    Flattening:      %f\n", d.Flattening);
    ProjLogPrintf("    iResult:         %d\n", static_cast<int>(d.iResult));
}

} // namespace Geoxform
