/*
 * Builds message texts in the manner of the Windows call of the same name. A text comes from the
 * caller's string or from a built-in table of system errors, its percent inserts and line breaks
 * are expanded, and the result goes to the caller's buffer or to a newly allocated block.
 * FormatMessage runs these stages in order through SourceText, Expand and Deliver, and Expand
 * hands each numbered insert to ExpandInsert, which checks the conversion before a printf format
 * is made from it. A stage that fails makes the call return 0 with the caller's buffer left
 * unwritten.
 */
#include <platform/base/FormatMessage.h>
#include <platform/base/GlobalMemory.h>
#include <platform/base/LastError.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace plat {

namespace {

struct SystemText {
    DWORD code;
    const char* text;
};

// The system's message table as far as callers show it (every code of
// LastError.h has its text).
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, "The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\r\n"},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits.\r\n"},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_INVALID_FLAGS, "Invalid flags.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed.\r\n"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error.\r\n"},
    {ERROR_NOT_FOUND, "Element not found.\r\n"},
    {ERROR_CANCELLED, "The operation was canceled by the user.\r\n"},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist.\r\n"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     "The specified resource language ID cannot be found in the image file.\r\n"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\r\n"},
};

// An error code wrapped as an HRESULT of the platform's own facility
// (severity bit, facility 7) names the same text.
constexpr DWORD kWin32FacilityMask = 0xFFFF0000u;
// For example, 0x80070005 is looked up as 5, access denied.
constexpr DWORD kWin32Facility = 0x80070000u;

// FormatMessage refuses a call that has a bit outside this set.
constexpr DWORD kKnownFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                              FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE |
                              FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                              FORMAT_MESSAGE_MAX_WIDTH_MASK;

// Widths and precisions beyond this are refused rather than allocated.
constexpr int kLargestField = 9999;

bool EnglishOrNeutral(DWORD languageId) {
    // The low ten bits are the primary language: 0x0409 and 0x0809 both give 9, English, so the
    // sublanguage doesn't matter.
    DWORD primary = languageId & 0x3FF;
    return languageId <= 0xFFFF && (primary == LANG_NEUTRAL || primary == LANG_ENGLISH);
}

// Where the message text comes from; null with the error code set when
// there is none.
const char* SourceText(DWORD flags, const void* source, DWORD messageId, DWORD languageId, DWORD& error) {
    // The caller's string goes before the other sources, and the message and language numbers then
    // play no part.
    if (flags & FORMAT_MESSAGE_FROM_STRING) {
        if (source == nullptr)
            error = ERROR_INVALID_PARAMETER;
        return static_cast<const char*>(source);
    }
    if (!(flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE))) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // A module alone yields no text here; with the system flag set as well, the system table
    // answers.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }
    if (!EnglishOrNeutral(languageId)) {
        error = ERROR_RESOURCE_LANG_NOT_FOUND;
        return nullptr;
    }
    if ((messageId & kWin32FacilityMask) == kWin32Facility)
        messageId &= 0xFFFF;
    const char* text = SystemErrorText(messageId);
    if (text == nullptr)
        error = ERROR_MR_MID_NOT_FOUND;
    return text;
}

// A printf conversion of an insert, split into the parts we pass on.
struct Conversion {
    // The part of the conversion that goes to printf as it stands, such as "-08" or "10.3".
    std::string flagsWidthPrecision;
    bool wide = false; // 64-bit integer
    char type = 's';
};

// Copies a run of digits, which may be empty, and moves i past it. More than four digits are
// refused before stoi sees them, so it can't overflow: "9999" passes, "10000" does not.
bool ReadNumber(const std::string& conversion, size_t& i, std::string& out) {
    size_t start = i;
    while (i < conversion.size() && conversion[i] >= '0' && conversion[i] <= '9')
        ++i;
    if (i - start > 4)
        return false;
    if (i > start && std::stoi(conversion.substr(start, i - start)) > kLargestField)
        return false;
    out += conversion.substr(start, i - start);
    return true;
}

// Parses "[-+ #0][width][.precision][h|l|ll|I|I32|I64]type".
bool ParseConversion(const std::string& conversion, Conversion& c) {
    size_t i = 0;
    // Zeros at the front count as flags. In "-08I64x" this loop takes "-0", ReadNumber takes "8",
    // the length becomes "I64" and the type is x.
    while (i < conversion.size() && std::strchr("-+ #0", conversion[i]) != nullptr)
        c.flagsWidthPrecision += conversion[i++];
    if (!ReadNumber(conversion, i, c.flagsWidthPrecision))
        return false;
    if (i < conversion.size() && conversion[i] == '.') {
        c.flagsWidthPrecision += conversion[i++];
        if (!ReadNumber(conversion, i, c.flagsWidthPrecision))
            return false;
    }
    std::string length;
    while (i < conversion.size() && std::strchr("hlI0123456789", conversion[i]) != nullptr)
        length += conversion[i++];
    if (length == "ll" || length == "I64" || length == "I")
        c.wide = true;
    else if (!(length.empty() || length == "h" || length == "l" || length == "I32"))
        return false;
    // Exactly one known type letter must be left. This keeps out n, which writes to memory, the
    // floating types, and a '*' width, which would take one more argument than Printf is given.
    if (i + 1 != conversion.size() || std::strchr("diouxXcs", conversion[i]) == nullptr)
        return false;
    c.type = conversion[i];
    return true;
}

// vsnprintf into a string; the format is built from a checked conversion.
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char small[128];
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    // The result is the full length without the terminator. Up to 127 characters fit in the small
    // buffer; a longer text is printed again into a string of the right size.
    if (n >= 0 && size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else if (n > 0) {
        out.resize(size_t(n));
        std::vsnprintf(out.data(), size_t(n) + 1, format, again);
    }
    va_end(again);
    return out;
}

// The argument arrives as one pointer-sized value, and the type decides how it is read. The
// message's own length prefix is not passed on; it is chosen anew to match the C type really given
// to Printf.
std::string FormatValue(const Conversion& c, uintptr_t value) {
    std::string format = "%" + c.flagsWidthPrecision;
    bool isSigned = c.type == 'd' || c.type == 'i';
    switch (c.type) {
    case 's': {
        const char* text = reinterpret_cast<const char*>(value);
        // A null string pointer is printed as a word, since passing null to %s is undefined.
        return Printf((format + "s").c_str(), text ? text : "(null)");
    }
    case 'c':
        return Printf((format + "c").c_str(), int(uint8_t(value)));
    default:
        if (c.wide && isSigned)
            return Printf((format + "ll" + c.type).c_str(), static_cast<long long>(value));
        if (c.wide)
            return Printf((format + "ll" + c.type).c_str(), static_cast<unsigned long long>(value));
        // Only the low 32 bits count: 0xFFFFFFFF prints as -1 with d and as 4294967295 with u.
        if (isSigned)
            return Printf((format + c.type).c_str(), int(int32_t(uint32_t(value))));
        return Printf((format + c.type).c_str(), unsigned(uint32_t(value)));
    }
}

struct Expansion {
    DWORD flags;
    const uintptr_t* arguments; // null when the caller gave none we can read
    std::string out;
    // Set by ExpandInsert on a bad insert; Expand's loop stops as soon as it is no longer
    // ERROR_SUCCESS.
    DWORD error = ERROR_SUCCESS;
};

// %n or %n!fmt! at text[i] (just past the '%'); returns the index after it.
size_t ExpandInsert(Expansion& e, const char* text, size_t i) {
    // Position of the '%', kept so that the whole insert can be copied unchanged.
    size_t start = i - 1;
    // At most two digits are read: "%12" is insert 12, and "%123" is insert 12 followed by a plain
    // 3. Expand comes here only on a first digit of 1 to 9, so the number is at least 1.
    unsigned number = unsigned(text[i++] - '0');
    if (text[i] >= '0' && text[i] <= '9')
        number = number * 10 + unsigned(text[i++] - '0');
    std::string conversion = "s";
    if (text[i] == '!') {
        const char* close = std::strchr(text + i + 1, '!');
        // Without a closing '!' the format has no end. Returning the index of the terminator
        // leaves nothing more to read.
        if (close == nullptr) {
            e.error = ERROR_INVALID_PARAMETER;
            return std::strlen(text);
        }
        conversion.assign(text + i + 1, close);
        i = size_t(close - text) + 1;
    }
    // An ignored insert is copied whole, format included, so that the text can be expanded later.
    // Its conversion is not checked and no argument is needed.
    if (e.flags & FORMAT_MESSAGE_IGNORE_INSERTS) {
        e.out.append(text + start, i - start);
        return i;
    }
    Conversion c;
    if (e.arguments == nullptr || !ParseConversion(conversion, c)) {
        e.error = ERROR_INVALID_PARAMETER;
        return std::strlen(text);
    }
    // Inserts count from 1, array entries from 0. The array carries no length, so the caller must
    // supply an entry for the highest number the text uses.
    e.out += FormatValue(c, e.arguments[number - 1]);
    return i;
}

// The text with its inserts and escapes done; false (e.error set) on a bad
// insert.
bool Expand(Expansion& e, const char* text) {
    size_t i = 0;
    while (text[i] != '\0' && e.error == ERROR_SUCCESS) {
        char ch = text[i++];
        // CR, LF and the pair CR LF each become one CR LF, so "a\nb" comes out as "a\r\nb". The LF
        // of a pair is skipped, or it would give a second line break.
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && text[i] == '\n')
                ++i;
            e.out += "\r\n";
            continue;
        }
        if (ch != '%') {
            e.out += ch;
            continue;
        }
        char next = text[i];
        if (next == '\0')
            break;
        // "%0" ends the message on the spot: no line break is added and what follows is dropped.
        if (next == '0')
            break;
        if (next >= '1' && next <= '9') {
            i = ExpandInsert(e, text, i);
            continue;
        }
        // Other characters stand for themselves, so "%%" gives one percent sign and "%!" an
        // exclamation mark. These escapes are done even when inserts are ignored.
        ++i;
        if (next == 'n')
            e.out += "\r\n";
        else if (next == 'r')
            e.out += '\r';
        else if (next == 't')
            e.out += '\t';
        else
            e.out += next;
    }
    return e.error == ERROR_SUCCESS;
}

DWORD Deliver(const std::string& text, DWORD flags, char* buffer, DWORD size) {
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // With this flag, buffer is really the address of a pointer that receives the new block.
        // The block then belongs to the caller, to be freed with LocalFree.
        auto** target = reinterpret_cast<char**>(buffer);
        if (target == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Here size is a minimum: a text of ten characters takes 64 bytes when size is 64, and 11
        // when size is 0.
        size_t bytes = std::max<size_t>(text.size() + 1, size);
        auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
        if (block == nullptr)
            return 0;
        std::memcpy(block, text.c_str(), text.size() + 1);
        *target = block;
        return DWORD(text.size());
    }
    // The text is delivered whole or not at all. Ten characters need a size of at least 11, for
    // the terminator.
    if (buffer == nullptr || text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

} // namespace

// Null for a code that is not in the table, otherwise a constant string that must not be freed.
// The text is raw and may still hold inserts such as %1, which only FormatMessage expands.
const char* SystemErrorText(DWORD code) {
    for (const SystemText& t : kSystemTexts)
        if (t.code == code)
            return t.text;
    return nullptr;
}

// Returns the length without the terminator, or 0 on failure.
DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer,
                    DWORD size, va_list* arguments) {
    if (flags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = ERROR_SUCCESS;
    const char* text = SourceText(flags, source, messageId, languageId, error);
    if (text == nullptr) {
        SetLastError(error);
        return 0;
    }
    // Arguments are read only as an array. Without the array flag the pointer stays null, and a
    // text with inserts fails unless they are ignored.
    const auto* array =
        (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) ? reinterpret_cast<const uintptr_t*>(arguments) : nullptr;
    Expansion e{flags, array, {}, ERROR_SUCCESS};
    if (!Expand(e, text)) {
        SetLastError(e.error);
        return 0;
    }
    return Deliver(e.out, flags, buffer, size);
}

} // namespace plat
