// The error exchange with the host, the exception class and the error-source
// lock.
#include "Module.h"

#include <toolbase/CallerInstance.h>
#include <toolbase/Error.h>

#include <platform/base/Text.h>

#include <cstring>
#include <mutex>

namespace {

struct ExceptionText {
    int type;
    const char* message;
    int helpId;
};

const ExceptionText kExceptionTexts[] = {
    {HVException::INTERNAL_INCONSISTENCY, "Internal inconsistency detected!", 24201},
    {HVException::OUT_OF_GLOBAL_MEMORY, "Out of global memory!", 24200},
};
const ExceptionText kUnknownException = {0, "Unknown HVException type!", 24201};

const ExceptionText& TextOf(int type) {
    for (const ExceptionText& t : kExceptionTexts)
        if (t.type == type)
            return t;
    return kUnknownException;
}

// The error-source lock must work before the caller instance exists and
// after it is gone, so it is a function-local static that lives for the
// whole process (never destroyed: a raise may come from another library's
// static destructor). It is re-entrant like the critical section callers
// expect.
struct ErrorSource {
    std::recursive_mutex lock;
    const char* file = nullptr;
    int line = 0;
};

ErrorSource& TheErrorSource() {
    static ErrorSource* source = new ErrorSource;
    return *source;
}

} // namespace

HVException::HVException(TYPE type_, bool called) : type(type_), errorFuncCalled(called) {}
HVException::HVException(const HVException& other) = default;
HVException& HVException::operator=(const HVException& other) = default;
HVException::~HVException() = default;

int HVException::GetMessage(char* buffer) {
    const char* message = TextOf(type).message;
    if (buffer != nullptr)
        plat::CopyTruncated(buffer, 256, message);
    return static_cast<int>(std::strlen(message));
}

int HVException::GetHelpID() const {
    return TextOf(type).helpId;
}

bool HVCallErrorFunc(_HVERRINFO& info) {
    HVCallerInstance* instance = HVGetCallerInstancePtr();
    if (instance == nullptr)
        return false;
    // An instance made with a help type outside the table has no help file;
    // asking for it here would raise, and the raise would report through this
    // very function again.
    if (info.pszHelpFile == nullptr && HVValidHelpType(instance->GetHelpType()))
        info.pszHelpFile = instance->GetHelpFileNamePtr();
    if (HVErrorFunc fn = instance->GetErrorFunc()) {
        int answer = fn(&info);
        if (answer == HVERR_ANSWER_DETAILS) {
            info.wFlags |= HVERR_DETAILS;
            answer = fn(&info);
        }
        if (answer == HVERR_ANSWER_ABORT)
            return false;
    }
    return (info.wFlags & HVERR_FAILURE) == 0;
}

void HVLockErrorSourceInfo(const char* sourceFile, int sourceLine) {
    ErrorSource& s = TheErrorSource();
    s.lock.lock();
    s.file = sourceFile;
    s.line = sourceLine;
}

void HVUnlockErrorSourceInfo() {
    TheErrorSource().lock.unlock();
}

const char* HVGetErrorSourceFilePtr() {
    return TheErrorSource().file;
}

int HVGetErrorSourceLine() {
    return TheErrorSource().line;
}

void HVThrowException(HVException::TYPE type, const char* sourceFile, int sourceLine, const char* moduleName,
                      unsigned short moduleId, unsigned short eventId) {
    HVCallerInstance* instance = HVGetCallerInstancePtr();
    if (instance == nullptr)
        throw HVException(type, false);

    HVException exception(type, true);
    char message[256];
    exception.GetMessage(message);
    _HVERRINFO info{};
    info.wFlags = HVERR_FAILURE;
    info.wMessageID = static_cast<uint16_t>(exception.GetHelpID());
    info.wModuleID = moduleId;
    info.wEventID = eventId;
    info.hInstance = instance->GetInstHandle();
    info.pszModule = moduleName;
    info.pszSourceFile = sourceFile;
    info.nSourceLine = sourceLine;
    info.pszMessage = message;
    info.pszHelpFile = nullptr;
    HVCallErrorFunc(info); // the answer never stops the throw
    throw exception;
}

void HVRaiseLockedException(HVException::TYPE type, const char* moduleName, unsigned short moduleId,
                            unsigned short eventId) {
    char file[256] = "";
    if (const char* recorded = HVGetErrorSourceFilePtr())
        plat::CopyTruncated(file, sizeof file, recorded);
    int line = HVGetErrorSourceLine();
    HVUnlockErrorSourceInfo();
    HVThrowException(type, file, line, moduleName, moduleId, eventId);
}
