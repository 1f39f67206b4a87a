// The two file classes every grid-file reader and writer goes through: a
// plain file descriptor (CMFCFile) and the same file seen as a C stream
// (CMFCStdioFile). Open reports failure by its result alone; every other
// input/output failure is reported with the path and the system's error code
// and thrown (ThrowError), so the format code above never tests results.
//
// A file opened for writing with kCreate (and without kNoTruncate) replaces
// the file at its path: the bytes go to a temporary beside it, put in place
// by Close (or by the destructor, as a plain file is closed by it). A failure
// of the file, an error unwinding past it or Abandon leaves the earlier file
// as it was. A directory, device, FIFO or socket at the path is refused, and a
// symbolic link keeps pointing at its target, which gets the new bytes. The
// stream of such a file (CMFCStdioFile) writes only.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <platform/base/Files.h>

namespace grd {

class CMFCFile {
public:
    // Open flags.
    enum : unsigned {
        kModeRead = 0x0000,
        kModeWrite = 0x0001,
        kModeReadWrite = 0x0002,
        kModeNoAccess = 0x0003,
        kAccessMask = 0x0003,
        // Sharing has no meaning for POSIX files; the bits are accepted and ignored.
        kShareExclusive = 0x0010,
        kShareRead = 0x0020,      // others may read
        kShareWrite = 0x0030,     // others may write
        kShareReadWrite = 0x0040, // others may read and write
        kNoInherit = 0x0080,      // not inherited by child processes
        kCreate = 0x1000,         // make a new file or replace an existing one on Close
        kNoTruncate = 0x2000,     // with kCreate: keep an existing file's contents
        kText = 0x4000,           // stdio file only
        kBinary = 0x8000,         // stdio file only
    };
    // Seek origins.
    enum : unsigned { kBegin = 0, kCurrent = 1, kEnd = 2 };

    static constexpr int kInvalidHandle = -1;

    CMFCFile() = default;
    virtual ~CMFCFile();
    CMFCFile(const CMFCFile&) = delete;
    CMFCFile& operator=(const CMFCFile&) = delete;

    // Opens path; false (nothing reported) when the system refuses.
    virtual bool Open(const char* path, unsigned flags);
    // Closes the file; a replacing write takes the place of the earlier file here.
    virtual void Close();
    // Closes the file without reporting; a replacing write is dropped and the
    // earlier file stays.
    virtual void Abandon();
    // Reads up to count bytes; fewer only at the end of the file.
    virtual unsigned Read(void* buffer, unsigned count);
    virtual void Write(const void* buffer, unsigned count);
    // Moves the file position and returns the new one.
    virtual long Seek(long offset, unsigned origin);
    virtual long SeekToEnd();
    virtual void SeekToBegin();
    virtual long GetPosition();
    virtual long GetLength();

    static void Remove(const char* path);

    bool IsOpen() const { return handle != kInvalidHandle; }
    int Handle() const { return handle; }
    const std::string& Path() const { return path; }

protected:
    // Reports id with the path and the error code, then throws it.
    [[noreturn]] void Fail(int id, int error);
    // Releases the descriptor without reporting; used on failed opens. A
    // replacing write is abandoned.
    void Release();
    // Puts a replacing write's temporary in place of the earlier file;
    // reports and throws when that fails.
    void Commit();
    // What the destructor does with a replacing write.
    void FinishReplacing();
    // Commits a replacing write; false with the system's code.
    bool PutInPlace(int& error);
    bool IsReplacing() const { return replacing != nullptr; }

    int handle = kInvalidHandle;
    std::string path;
    // The temporary of a replacing write; owns the descriptor.
    std::unique_ptr<plat::ReplacingFile> replacing;
    // Set once a failure of this file has been reported, so that closing it
    // while the error unwinds does not report a second time.
    bool failed = false;
    // The exceptions in flight when the file was opened: more at destruction
    // means an error is unwinding past the file.
    int exceptionsAtOpen = 0;
    bool Unwinding() const;
};

class CMFCStdioFile : public CMFCFile {
public:
    CMFCStdioFile() = default;
    ~CMFCStdioFile() override;

    bool Open(const char* path, unsigned flags) override;
    void Close() override;
    void Abandon() override;
    unsigned Read(void* buffer, unsigned count) override;
    void Write(const void* buffer, unsigned count) override;
    long Seek(long offset, unsigned origin) override;
    long GetPosition() override;

    // Reads one line of at most size - 1 bytes, keeping its line feed; null at
    // the end of the file. In text mode a CR LF line end reads as LF.
    char* ReadString(char* buffer, int size);
    // Reads one whole line of any length (with its line feed, CR LF read as LF
    // in text mode); false at the end of the file.
    bool ReadString(std::string& line);
    void WriteString(const char* text);

    std::FILE* Stream() const { return stream; }

private:
    void CloseStream(bool report);

    std::FILE* stream = nullptr;
    bool textMode = false;
};

} // namespace grd
