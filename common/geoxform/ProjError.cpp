// Error and assertion reports of the library, sent to the host's error
// function in the two-call exchange: the first call carries the ids only; an
// answer of 1 asks for the details in a second call.
#include <geoxform/ProjError.h>
#include <platform/base/Numbers.h>

#include <platform/base/StringTable.h>
#include <toolbase/CallerInstance.h>

#include <cstdio>
#include <cstring>

namespace Geoxform {

// Passes library errors and failed assertions to the error function of the calling instance. Both
// paths build a zeroed record with the ids, call the host, and complete the same record for a
// second call only if asked. An ordinary error takes its text from the caller or the string table,
// while an assertion is also logged and formats its own text.
plat::ModuleHandle GeoxformModule();

namespace {

constexpr const char* kModuleName = "Geoxform";
constexpr int kAnswerDetails = 1;
constexpr int kAnswerAbort = 3;
// Tells the host that the pointers and the line number in the record are filled in.
constexpr uint16_t kDetailFlag = 0x4000;
constexpr int kInternalConflict = 20200;
constexpr int kMessageLimit = 256;
constexpr int kAssertTextSize = 260;

_HVERRINFO FirstRecord(int messageId) {
    _HVERRINFO info;
    std::memset(&info, 0, sizeof info);
    info.wMessageID = static_cast<uint16_t>(messageId);
    info.wModuleID = kGeoxformModuleId;
    info.wEventID = kGeoxformEventId;
    return info;
}

// Stores pointers without copying the texts, so the message and source must outlive the second
// report call.
void CompleteRecord(_HVERRINFO& info, const HVCallerInstance& caller, const char* source, int line,
                    const char* text) {
    info.hInstance = nullptr;
    info.pszModule = kModuleName;
    info.pszSourceFile = source;
    info.nSourceLine = line;
    info.pszMessage = text;
    info.pszHelpFile = caller.GetHelpFileNamePtr();
    info.wFlags = static_cast<uint16_t>(info.wFlags | kDetailFlag);
}

} // namespace

// False means that no error function could be reached or that the host's last answer was 3; any
// other answer gives true.
bool ProjReportError(const char* source, int line, int messageId, const char* text) {
    const HVCallerInstance* caller = HVGetCallerInstancePtr();
    const HVErrorFunc report = caller ? caller->GetErrorFunc() : nullptr;
    if (!report)
        return false;
    _HVERRINFO info = FirstRecord(messageId);
    int answer = report(&info);
    if (answer == kAnswerDetails) {
        char loaded[kMessageLimit];
        const char* message = text;
        // A null or empty text selects the table's message for the id; if that can't be loaded, a
        // fixed sentence takes its place.
        if (!message || !*message) {
            message = loaded;
            if (plat::LoadString(GeoxformModule(), static_cast<unsigned>(messageId), loaded, kMessageLimit) ==
                0)
                message = "Failed loading error message!";
        }
        CompleteRecord(info, *caller, source, line, message);
        // The second answer replaces the first, so the host can still abort after seeing the
        // details.
        answer = report(&info);
    }
    return answer != kAnswerAbort;
}

// Returns false on every path, whatever the host answers, so that a caller can fail with "return
// ProjAssertFailed(...)", as ForEachPoint does.
bool ProjAssertFailed(const char* source, int line) {
    ProjLogWrite("ASSERTION FAILED\n");
    // Without a usable source position only the heading is logged and the host is not called.
    if (!source || !*source || line < 0)
        return false;
    ProjLogPrintf("FILE \"%s\", LINE %d\n", source, line);
    const HVCallerInstance* caller = HVGetCallerInstancePtr();
    const HVErrorFunc report = caller ? caller->GetErrorFunc() : nullptr;
    if (!report)
        return false;
    _HVERRINFO info = FirstRecord(kInternalConflict);
    if (report(&info) == kAnswerDetails) {
        char text[kAssertTextSize];
        plat::FormatCTo(text, sizeof text, "Geoxform.DLL Internal Error.  Assertion failed in %s, line %d.",
                      source, line);
        CompleteRecord(info, *caller, source, line, text);
        report(&info);
    }
    return false;
}

} // namespace Geoxform
