// The error-reporting convention every library of the system follows: the
// error record handed to the host's error function in a two-call exchange,
// the exception of internal inconsistency and exhausted memory, and the
// process-wide lock that carries the source position of a raise.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <toolbase/toolbase_export.h>

// The error record. It belongs to the reporter and lives for the call; the
// error function copies what it keeps.
struct _HVERRINFO {
    uint16_t wFlags;     // 0x8000: an error (the operation fails); 0x4000: the detail call
    uint16_t wMessageID; // string id of the message (exceptions: the help id)
    uint16_t wModuleID;  // id of the reporting module
    uint16_t wEventID;   // id of the event within that module
    plat::HINSTANCE hInstance;
    const char* pszModule; // module name, upper case
    const char* pszSourceFile;
    int32_t nSourceLine;
    const char* pszMessage;  // loaded and formatted
    const char* pszHelpFile; // null: HVCallErrorFunc fills in the shared help file
};

// Flag bits of _HVERRINFO::wFlags.
inline constexpr uint16_t HVERR_FAILURE = 0x8000;
inline constexpr uint16_t HVERR_DETAILS = 0x4000;

// The host's error function. Answers: 1 send the details, 3 abort, anything
// else go on.
using HVErrorFunc = int (*)(const _HVERRINFO* info);

inline constexpr int HVERR_ANSWER_DETAILS = 1;
inline constexpr int HVERR_ANSWER_ABORT = 3;

// Thrown by value after it has been reported through the error function.
class TOOLBASE_API HVException {
public:
    enum TYPE : int { INTERNAL_INCONSISTENCY = 1, OUT_OF_GLOBAL_MEMORY = 2 };

    HVException(TYPE type = TYPE(0), bool errorFuncCalled = false);
    HVException(const HVException& other);
    HVException& operator=(const HVException& other);
    virtual ~HVException();

    TYPE GetType() const { return type; }
    bool ErrorFuncCalled() const { return errorFuncCalled; }
    // Writes the message of the type into buffer (when not null, at most 255
    // bytes and the terminator); returns the message length either way.
    int GetMessage(char* buffer);
    int GetHelpID() const;

    TYPE type;
    bool errorFuncCalled;
};

// The two-call exchange for a complete record. False without a caller
// instance, when the answer that counts is 3, or when bit 15 is set.
TOOLBASE_API bool HVCallErrorFunc(_HVERRINFO& info);

// The error-source lock: taken at the point of failure, held until the
// raise step has copied file and line. Usable at any time, also before the
// caller instance exists and after it is gone.
TOOLBASE_API void HVLockErrorSourceInfo(const char* sourceFile, int sourceLine);
TOOLBASE_API void HVUnlockErrorSourceInfo();
TOOLBASE_API const char* HVGetErrorSourceFilePtr();
TOOLBASE_API int HVGetErrorSourceLine();

// Reports the exception through the caller instance's error function (when
// there is an instance) and throws it. Never returns.
[[noreturn]] TOOLBASE_API void HVThrowException(HVException::TYPE type, const char* sourceFile,
                                                int sourceLine, const char* moduleName,
                                                unsigned short moduleId, unsigned short eventId);

// The raise step of a library, after HVLockErrorSourceInfo: copies the
// recorded file and line, leaves the lock and throws under the library's
// module name and ids. Libraries with a raise step of their own call the
// functions above directly.
[[noreturn]] TOOLBASE_API void HVRaiseLockedException(HVException::TYPE type, const char* moduleName,
                                                      unsigned short moduleId, unsigned short eventId);
