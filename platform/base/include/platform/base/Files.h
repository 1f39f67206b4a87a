// Temporary files and replacing writes.
//
// Every output file is written through a ReplacingFile: the bytes go to a
// temporary beside the target, which takes the target's name only when the
// whole file was written and synced. A failed or abandoned write removes the
// temporary, so the earlier file of that name stays as it was and no reader
// ever sees half a file. Only a regular file (or nothing) is replaced: a
// directory, device, FIFO or socket at the path is refused, and a symbolic
// link is followed, so its target gets the new bytes and the link stays.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include <platform_base/platform_base_export.h>

namespace plat {

// A file of our own in $TMPDIR (else /tmp), mode 0600, removed when the
// object goes, however the caller leaves.
class PLATFORM_API TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the file, named prefix + six random characters + suffix; false
    // with a message in error.
    bool Create(std::string& error, std::string_view prefix = "hv", std::string_view suffix = {});
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Closes the descriptor; the file stays until the object goes.
    void Close();

private:
    void Release();

    std::string path_;
    int fd_ = -1;
};

class PLATFORM_API ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // abandons the write unless it was committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Checks the target and creates the temporary beside it ("dir/.name.XXXXXX.ext",
    // so what goes by the extension still holds), with the mode of the file it
    // replaces (else 0666 less the umask). False with a message in error.
    bool Open(const std::string& target, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }

    // Writes all of data (retrying interrupted and short writes).
    bool Write(const void* data, size_t size, std::string& error);
    bool Write(std::string_view text, std::string& error) { return Write(text.data(), text.size(), error); }

    // The temporary as a C stream, for code that writes with stdio; made on
    // first use. Do not close it: Commit flushes and closes it.
    std::FILE* Stream();
    // The temporary's descriptor, for code that seeks and writes on its own.
    int Descriptor() const { return fd_; }

    // Flushes, syncs and closes the temporary and renames it over the target.
    // False with a message in error; the temporary is gone either way.
    bool Commit(std::string& error);
    // Removes the temporary; the target is untouched.
    void Abandon();

    // The path as given, and the file that will be replaced (a symbolic link's
    // target).
    const std::string& Target() const { return target_; }
    const std::string& Resolved() const { return resolved_; }
    const std::string& TemporaryPath() const { return temporary_; }
    // The errno of the last failure (0 after success), for callers that
    // report the system's code.
    int ErrorCode() const { return errorCode_; }

private:
    bool Fail(const char* what, int code, std::string& error);

    std::string target_, resolved_, temporary_;
    std::FILE* stream_ = nullptr;
    int fd_ = -1;
    int slot_ = -1;
    int errorCode_ = 0;
};

// Writes contents to path through a ReplacingFile.
PLATFORM_API bool WriteFileReplacing(const std::string& path, std::string_view contents, std::string& error);

// Checks that path may be replaced: absent or a regular file, a symbolic link
// followed to what it names. On success resolved is the file to replace.
// False with a message in error and the errno in code.
PLATFORM_API bool CheckReplaceable(const std::string& path, std::string& resolved, std::string& error,
                                   int& code);

// Opens an input for reading as every reader opens its files, the main file
// and what it finds beside it alike: a regular file only, without waiting on
// a FIFO or device that has the name. The descriptor (or -1 with errno set,
// EINVAL for what is not a regular file), close-on-exec, blocking reads.
PLATFORM_API int OpenInput(const std::string& path);
// The same as a C stream in binary mode; null with errno set.
PLATFORM_API std::FILE* OpenInputStream(const std::string& path);

// Removes the temporaries of the writes still open. Safe in a signal handler
// that is about to end the program.
PLATFORM_API void RemovePendingTemporaries();

// Failure injection, for tests: the hook is asked before each step of every
// replacing write and answers 0 to go on or an errno to fail that step with.
enum class FileStep { Open, Write, Close, Sync, Rename };
using FileFailureHook = int (*)(FileStep step, void* context);
PLATFORM_API void SetFileFailureHook(FileFailureHook hook, void* context);

} // namespace plat
