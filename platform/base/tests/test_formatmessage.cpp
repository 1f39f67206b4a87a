/*
 * Runs FormatMessage over each source of text it can be given: the system's own messages, a
 * caller's string and a module. SystemText and FromString wrap a call into a std::string so that
 * tables of cases can be compared directly; the first turns a failure into an empty string, the
 * second into the error number as text. The failure tests call FormatMessage themselves and read
 * GetLastError straight after it, before another call can replace the value.
 */
#include <platform/base/FormatMessage.h>
#include <platform/base/GlobalMemory.h>
#include <platform/base/LastError.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace plat;

namespace {

// The system's text of a code through a caller's buffer, or "" when the call
// fails.
std::string SystemText(DWORD code, DWORD flags = 0) {
    char text[512];
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | flags, nullptr, code, 0, text, sizeof text, nullptr);
    return n ? std::string(text, n) : std::string();
}

// The arguments travel as pointer-sized integers: numbers go in by value and strings as addresses
// made by Text. With an empty list the call gets a null argument pointer, which is fine as long as
// the format has no live inserts.
std::string FromString(const char* format, std::vector<uintptr_t> args, DWORD flags = 0) {
    char text[512];
    // FORMAT_MESSAGE_ARGUMENT_ARRAY makes the call read this pointer as a plain array of values
    // and not as a real va_list, hence the cast.
    va_list* arguments = args.empty() ? nullptr : reinterpret_cast<va_list*>(args.data());
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | flags, format, 0, 0,
                            text, sizeof text, arguments);
    // The returned count leaves out the terminator. It is compared only on success, since text is
    // uninitialised until the call writes to it.
    if (n != 0) {
        EXPECT_EQ(n, std::strlen(text));
    }
    return n ? std::string(text, n) : std::string("<failed " + std::to_string(GetLastError()) + ">");
}

// Keeps only the address, so the string must live until the format call is done; the literals used
// here do.
uintptr_t Text(const char* text) {
    return reinterpret_cast<uintptr_t>(text);
}

} // namespace

TEST(FormatMessageSystem, TheSystemsEnglishTexts) {
    struct Case {
        DWORD code;
        const char* text;
    };
    // Each text ends in a carriage return and line feed, which the call hands back as part of the
    // message. In the last row the low 16 bits of 0x80070005 are 5, the value of
    // ERROR_ACCESS_DENIED.
    const Case cases[] = {
        {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
        {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed.\r\n"},
        {0x80070005u, "Access is denied.\r\n"}, // the same code as an HRESULT
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemText(c.code), c.text) << c.code;
    // A system text with inserts keeps them when told to.
    EXPECT_EQ(SystemText(ERROR_MR_MID_NOT_FOUND, FORMAT_MESSAGE_IGNORE_INSERTS),
              "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n");
}

TEST(FormatMessageSystem, FailuresSayWhy) {
    char text[64] = "untouched";
    // Clears the last error, so that the code read below must come from the failing call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x0000FFF0u, 0, text, sizeof text, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    // MAKELANGID gives 0x0407 here. A language without texts is reported differently from a code
    // without a text, so a caller can tell the two apart.
    const DWORD german = MAKELANGID(0x07, SUBLANG_DEFAULT);
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, german, text, sizeof text, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
    EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2,
                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr),
              0u);
    // Too small a buffer: nothing written.
    std::strcpy(text, "untouched");
    // The message needs 45 bytes with its line end and terminator, and only 10 are offered.
    // "untouched" fills exactly those 10, so even a partial write would show.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, text, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(text, "untouched");
    // Inserts of a system text need arguments.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_MR_MID_NOT_FOUND, 0, text, sizeof text,
                            nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Modules carry no message tables.
    int anchor = 0;
    // The address of a local serves as a non-null module here.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_HMODULE, &anchor, 2, 0, text, sizeof text, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    // With both sources named, a module that yields nothing does not end the call: the system's
    // texts are tried next.
    EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, &anchor, 2, 0, text,
                            sizeof text, nullptr),
              0u);
}

TEST(FormatMessageSystem, AllocatedBufferIsReleasedWithLocalFree) {
    char* text = nullptr;
    // In allocating mode the buffer argument is the address of a pointer that the call fills in,
    // which is why a char** is cast to char*. The size then means the least to allocate, and 0
    // sets no minimum.
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                            ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, std::strlen(text));
    EXPECT_STREQ(text, "The system cannot find the file specified.\r\n");
    // LocalFree gives null when it released the block and hands the pointer back when it did not.
    EXPECT_EQ(LocalFree(text), nullptr);
    // A block freed already, or one that never came from LocalAlloc, is refused.
    EXPECT_EQ(LocalFree(text), text);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char own[4];
    EXPECT_EQ(LocalFree(own), own);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(FormatMessageString, Inserts) {
    struct Case {
        const char* format;
        std::vector<uintptr_t> args;
        const char* expected;
    };
    // A format between exclamation marks works as in printf: 5s pads "ab" to three spaces and
    // "ab", and -5s pads on the right. "%10" is insert ten, not insert one followed by a zero. A
    // bare line feed becomes a full line end, while an existing "\r\n" is not doubled, and %0 ends
    // the message at once.
    const Case cases[] = {
        {"cannot open %1 (%2)", {Text("grid.grd"), Text("busy")}, "cannot open grid.grd (busy)"},
        {"%2 before %1", {Text("one"), Text("two")}, "two before one"},
        {"%1!d! and %2!u!", {uintptr_t(-5), 7}, "-5 and 7"},
        {"code %1!08X!", {0xBEEF}, "code 0000BEEF"},
        {"%1!5s!|%1!-5s!|", {Text("ab")}, "   ab|ab   |"},
        {"%1!I64u!", {uintptr_t(12345678901234ull)}, "12345678901234"},
        {"%1!c!", {uintptr_t('x')}, "x"},
        {"%10", {1, 2, 3, 4, 5, 6, 7, 8, 9, Text("tenth")}, "tenth"},
        {"100%% sure%.", {}, "100% sure."},
        {"first%nsecond", {}, "first\r\nsecond"},
        {"tab%tend%r", {}, "tab\tend\r"},
        {"line\nnext\r\nlast", {}, "line\r\nnext\r\nlast"},
        {"kept%0 dropped", {}, "kept"},
        {"%1 is null", {0}, "(null) is null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromString(c.format, c.args), c.expected) << c.format;
}

// Only the numbered inserts are left alone; "%%" is still reduced to one percent sign. No
// arguments are needed in this mode.
TEST(FormatMessageString, IgnoredInsertsStayAsWritten) {
    EXPECT_EQ(FromString("%1 and %2!d! at 100%%", {}, FORMAT_MESSAGE_IGNORE_INSERTS), "%1 and %2!d! at 100%");
}

TEST(FormatMessageString, BadInsertsAreRefused) {
    // An unknown conversion, a missing closing mark, a star width, an excessive width and an
    // unclosed length prefix. One argument is supplied each time, so it is the format that gets
    // refused; 87 is ERROR_INVALID_PARAMETER.
    const char* formats[] = {"%1!q!", "%1!d", "%1!*d!", "%1!99999d!", "%1!lld"};
    for (const char* format : formats)
        EXPECT_EQ(FromString(format, {1}), "<failed 87>") << format;
    // An insert without arguments.
    char text[16];
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_STRING, "%1", 0, 0, text, sizeof text, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // No source at all.
    EXPECT_EQ(FormatMessage(0, "text", 0, 0, text, sizeof text, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
