// The modules of the running process (and the program's folder) with their
// version, description, time stamp and size, and the configuration report
// built on them.
#pragma once

#include <cstdint>

#include <toolbase/toolbase_export.h>

// One module. The host reads the record through MQGetInfo, so its layout is
// fixed: 1056 bytes without gaps.
struct MQINFO {
    char szPath[256];
    char szVersion[256];     // "n/a" when the file has no version
    int32_t nMajorVersion;   // the version text read as a number
    int32_t nMinorVersion;   // the number after its first "."
    char szDescription[256]; // "n/a" when there is none
    char szTimestamp[272];   // last write, local time: "hh:mmam MM/DD/YYYY"
    uint32_t dwSize;
    uint8_t bLoaded; // 1 loaded in the process, 0 only found on disk
    uint8_t reserved[3];
};
static_assert(sizeof(MQINFO) == 1056, "MQINFO is a fixed record");

inline constexpr int MQ_LOADED = 0x1;         // the modules loaded in the process
inline constexpr int MQ_PROGRAM_FOLDER = 0x2; // the program and the modules of its folder

// A new list, or null on failure.
TOOLBASE_API void** MQStart(int flags);
TOOLBASE_API int MQCount(void* list);
// Null for a null list or an index out of range.
TOOLBASE_API MQINFO* MQGetInfo(void* list, int index);
TOOLBASE_API void MQFinish(void* list);

// Appends a plain-text configuration report to an existing file: summary,
// environment (values of secret-looking variables masked), the classic
// start-up and profile files, the module list, the extra file when given, an
// end marker. 1 when written, 0 when the report file cannot be written.
TOOLBASE_API int LogConfiguration(char* reportPath, char* extraFile);
