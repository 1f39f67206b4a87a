/*
 * Implements file access over a POSIX descriptor, and over a C stream on the same descriptor. Open
 * picks one of two routes: a plain open, or a replacing write whose bytes go to a temporary owned
 * by the replacing member until Close or the destructor commits it. The handle member mirrors the
 * descriptor in use and is reset whenever ownership ends, so that nothing is closed twice.
 * Failures after opening go through Fail, which marks the object before throwing, and the
 * destructors read that mark to stay quiet and to drop an unfinished replacement.
 */
#include "MFCFile.h"
#include "Utility.h"

#include <platform/base/Files.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grd {

namespace {

// Access by the low two bits of the open flags; "no access" opens a
// descriptor that can only name the file.
const int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR, O_PATH};

// The sharing, text and binary bits are not looked at here. For example kModeWrite with kCreate
// and kNoTruncate gives O_WRONLY | O_CREAT.
int SystemFlags(unsigned flags) {
    int oflags = kAccessFlags[flags & CMFCFile::kAccessMask];
    if (flags & CMFCFile::kNoInherit)
        oflags |= O_CLOEXEC;
    if (flags & CMFCFile::kCreate)
        oflags |= (flags & CMFCFile::kNoTruncate) ? O_CREAT : O_CREAT | O_TRUNC;
    return oflags;
}

// The stream mode for the open flags: create gives "w" (or "a" when the
// contents are kept), with "+" unless write only; otherwise "r", "r+", or
// "a" for write only.
const char* StreamMode(unsigned flags) {
    // The mode goes to fdopen on a descriptor that is already open, so "w" neither creates nor
    // truncates here; it has to agree with the access SystemFlags asked for.
    unsigned access = flags & CMFCFile::kAccessMask;
    if (flags & CMFCFile::kCreate) {
        bool keep = flags & CMFCFile::kNoTruncate;
        if (access == CMFCFile::kModeWrite)
            return keep ? "a" : "w";
        return keep ? "a+" : "w+";
    }
    if (access == CMFCFile::kModeReadWrite)
        return "r+";
    if (access == CMFCFile::kModeWrite)
        return "a";
    return "r";
}

// Creating without keeping the contents replaces the file: written to a
// temporary, put in place on Close.
bool ReplacesOnClose(unsigned flags) {
    // kCreate | kModeWrite (0x1001) replaces; adding kNoTruncate (0x3001) or asking for read
    // access (0x1000) does not.
    unsigned access = flags & CMFCFile::kAccessMask;
    return (flags & CMFCFile::kCreate) && !(flags & CMFCFile::kNoTruncate) &&
           (access == CMFCFile::kModeWrite || access == CMFCFile::kModeReadWrite);
}

// Changes the close-on-exec bit alone and keeps the other descriptor flags. If they cannot be
// read, the descriptor stays as it is.
void SetInherited(int fd, bool inherited) {
    int fdFlags = ::fcntl(fd, F_GETFD);
    if (fdFlags >= 0)
        ::fcntl(fd, F_SETFD, inherited ? fdFlags & ~FD_CLOEXEC : fdFlags | FD_CLOEXEC);
}

bool ValidOrigin(unsigned origin) {
    // The origins 0, 1 and 2 equal SEEK_SET, SEEK_CUR and SEEK_END, so a valid one is passed
    // straight to the system. Being unsigned, it needs an upper bound only.
    return origin <= CMFCFile::kEnd;
}

// Text mode reads a CR LF line end as LF, the way text streams read on the
// platforms these files come from.
void FoldLineEnd(char* text, size_t& length) {
    // "ab\r\n" of length 4 becomes "ab\n" of length 3; a CR that is not followed by the final LF
    // stays.
    if (length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n') {
        text[length - 2] = '\n';
        text[length - 1] = '\0';
        --length;
    }
}

} // namespace

// ---- CMFCFile

CMFCFile::~CMFCFile() {
    if (IsReplacing()) {
        FinishReplacing();
        return;
    }
    if (!IsOpen())
        return;
    int fd = handle;
    handle = kInvalidHandle;
    // A destructor cannot throw: a close failure is reported, unless the
    // error that brought us here was reported already.
    if (::close(fd) != 0 && !failed) {
        // errno is copied before the report, whose own calls could change it.
        int error = errno;
        GRD_REPORT_ERROR(kErrCannotClose, path.c_str(), static_cast<unsigned>(error));
    }
}

void CMFCFile::Fail(int id, int error) {
    // Set before the throw, because the destructor may run during the unwinding and must find it.
    failed = true;
    GRD_THROW_ERROR(id, path.c_str(), static_cast<unsigned>(error));
}

void CMFCFile::Release() {
    // The replacing object owns its descriptor, so closing handle as well would close it twice.
    if (IsReplacing())
        replacing.reset(); // abandons the temporary and closes its descriptor
    else if (IsOpen())
        ::close(handle);
    handle = kInvalidHandle;
}

bool CMFCFile::Unwinding() const {
    // Comparing with the count at opening, not with zero, lets a file opened and finished inside a
    // destructor during unwinding still be committed: the count is 1 at both ends.
    return std::uncaught_exceptions() > exceptionsAtOpen;
}

void CMFCFile::FinishReplacing() {
    // An unfinished write (its failure reported, or an error unwinding) leaves
    // the earlier file; otherwise the file is put in place as Close would,
    // a failure reported without throwing.
    if (failed || Unwinding()) {
        Release();
        return;
    }
    int error = 0;
    if (!PutInPlace(error))
        GRD_REPORT_ERROR(kErrCannotClose, path.c_str(), static_cast<unsigned>(error));
}

void CMFCFile::Abandon() {
    Release();
}

bool CMFCFile::PutInPlace(int& error) {
    // Ownership moves to a local first, so whether or not the commit succeeds the object is no
    // longer open or replacing, and a later Close or destructor does nothing. The error code is
    // read while the local is still alive.
    std::unique_ptr<plat::ReplacingFile> file = std::move(replacing);
    handle = kInvalidHandle;
    std::string message;
    if (file->Commit(message))
        return true;
    error = file->ErrorCode();
    return false;
}

void CMFCFile::Commit() {
    int error = 0;
    if (!PutInPlace(error))
        Fail(kErrCannotClose, error);
}

bool CMFCFile::Open(const char* newPath, unsigned flags) {
    // The virtual Close may commit an earlier replacing write, and may throw although Open reports
    // its own failures by result. The earlier file is closed even when newPath is null.
    if (IsOpen())
        Close();
    if (newPath == nullptr)
        return false;
    if (ReplacesOnClose(flags)) {
        auto file = std::make_unique<plat::ReplacingFile>();
        std::string error;
        if (!file->Open(newPath, error))
            return false;
        // The replacing write opens its own descriptor without seeing the flags, so inheritance is
        // set afterwards, either way.
        SetInherited(file->Descriptor(), (flags & kNoInherit) == 0);
        handle = file->Descriptor();
        replacing = std::move(file);
        path = newPath;
        // A failure of the previous file must not silence reports about this one or make its
        // replacement be dropped.
        failed = false;
        exceptionsAtOpen = std::uncaught_exceptions();
        return true;
    }
    int fd = ::open(newPath, SystemFlags(flags), 0666);
    if (fd < 0)
        return false;
    // A folder is not a file the library can read or write.
    struct stat info;
    // A directory can be opened for reading without an error, so the type is checked on the
    // descriptor itself.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    handle = fd;
    path = newPath;
    failed = false;
    return true;
}

void CMFCFile::Close() {
    if (IsReplacing()) {
        Commit();
        return;
    }
    if (!IsOpen())
        return;
    // Closed before the report, so the destructor does not close again.
    int fd = handle;
    handle = kInvalidHandle;
    if (::close(fd) != 0)
        Fail(kErrCannotClose, errno);
}

unsigned CMFCFile::Read(void* buffer, unsigned count) {
    if (count == 0)
        return 0;
    auto* bytes = static_cast<char*>(buffer);
    unsigned done = 0;
    // One read may return less than asked, so the loop goes on until count is reached or a read
    // gives 0 at the end: 60 bytes left of a requested 100 return 60. A call interrupted by a
    // signal is repeated.
    while (done < count) {
        ssize_t n = ::read(handle, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(kErrReadFailed, errno);
        }
        if (n == 0)
            break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

void CMFCFile::Write(const void* buffer, unsigned count) {
    if (IsReplacing()) {
        std::string error;
        if (!replacing->Write(buffer, count, error)) {
            // The failed write abandoned the temporary with its descriptor.
            int code = replacing->ErrorCode();
            // The code was fetched first because reset destroys the object holding it. With handle
            // cleared too, the destructor finds nothing to close or commit, and the earlier file
            // stays.
            replacing.reset();
            handle = kInvalidHandle;
            Fail(kErrWriteFailed, code);
        }
        return;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes counts as an input/output error; repeating it could loop
        // forever.
        if (n <= 0)
            Fail(kErrWriteFailed, n < 0 ? errno : EIO);
        done += static_cast<unsigned>(n);
    }
}

long CMFCFile::Seek(long offset, unsigned origin) {
    if (!ValidOrigin(origin))
        Fail(kErrSeekFailed, EINVAL);
    off_t position = ::lseek(handle, static_cast<off_t>(offset), static_cast<int>(origin));
    if (position < 0)
        Fail(kErrSeekFailed, errno);
    return static_cast<long>(position);
}

long CMFCFile::SeekToEnd() {
    // Calls the virtual Seek, so for a CMFCStdioFile the stream is moved and not just the
    // descriptor beneath it.
    return Seek(0, kEnd);
}

void CMFCFile::SeekToBegin() {
    Seek(0, kBegin);
}

long CMFCFile::GetPosition() {
    off_t position = ::lseek(handle, 0, SEEK_CUR);
    if (position < 0)
        Fail(kErrSeekFailed, errno);
    return static_cast<long>(position);
}

long CMFCFile::GetLength() {
    long position = Seek(0, kCurrent);
    long length = SeekToEnd();
    GRD_ASSERT(Seek(position, kBegin) == position);
    return length;
}

void CMFCFile::Remove(const char* name) {
    GRD_ASSERT(name != nullptr);
    if (::unlink(name) != 0) {
        int error = errno;
        GRD_THROW_ERROR(kErrCannotDelete, name, static_cast<unsigned>(error));
    }
}

// ---- CMFCStdioFile

CMFCStdioFile::~CMFCStdioFile() {
    // Must run here, before the base destructor, which would otherwise close the descriptor under
    // a live stream with unwritten data. After a stream is closed, handle is invalid and the base
    // has nothing left to do.
    CloseStream(false);
}

bool CMFCStdioFile::Open(const char* newPath, unsigned flags) {
    if (IsOpen())
        Close();
    stream = nullptr;
    if (!CMFCFile::Open(newPath, flags & ~kText))
        return false;
    // A replacing write's stream belongs to its temporary (and writes only).
    stream = IsReplacing() ? replacing->Stream() : ::fdopen(handle, StreamMode(flags));
    if (stream == nullptr) {
        // The base open succeeded, so its descriptor or temporary has to be given up before
        // reporting failure.
        Release();
        return false;
    }
    // Text is the default: kText itself is not tested, and kBinary wins when both are given.
    textMode = (flags & kBinary) == 0;
    return true;
}

// With report true a failure throws, as Close needs; with false it is at most reported, as a
// destructor needs.
void CMFCStdioFile::CloseStream(bool report) {
    if (IsReplacing()) {
        stream = nullptr; // closed by the replacing write
        if (report)
            Commit();
        else
            FinishReplacing();
        return;
    }
    // Without a stream, Close leaves a bare descriptor to the base class; on the silent path the
    // base destructor takes care of it.
    if (stream == nullptr) {
        if (report)
            CMFCFile::Close();
        return;
    }
    std::FILE* s = stream;
    stream = nullptr;
    handle = kInvalidHandle; // fclose closes the descriptor with the stream
    // fclose first writes out what is still buffered, so an error such as a full disk may show up
    // only here.
    if (std::fclose(s) == 0)
        return;
    int error = errno;
    if (report)
        Fail(kErrCannotClose, error);
    if (!failed)
        GRD_REPORT_ERROR(kErrCannotClose, path.c_str(), static_cast<unsigned>(error));
}

void CMFCStdioFile::Close() {
    CloseStream(true);
}

void CMFCStdioFile::Abandon() {
    if (IsReplacing()) {
        stream = nullptr;
        Release();
        return;
    }
    // For a plain file fclose still flushes, so bytes already written stay. It also closes the
    // descriptor, hence handle is cleared before Release, which would close it again.
    std::FILE* s = stream;
    stream = nullptr;
    if (s != nullptr) {
        handle = kInvalidHandle;
        std::fclose(s);
    }
    Release();
}

unsigned CMFCStdioFile::Read(void* buffer, unsigned count) {
    if (count == 0)
        return 0;
    if (stream == nullptr)
        Fail(kErrReadFailed, EBADF);
    // Clears the end and error marks of earlier calls, so that the tests below speak of this read
    // only.
    std::clearerr(stream);
    size_t n = std::fread(buffer, 1, count, stream);
    // A short count at the end of the file is a normal result, 0 included; no bytes without the
    // end mark is a failure.
    if (std::ferror(stream) || (n == 0 && !std::feof(stream)))
        Fail(kErrReadFailed, errno);
    return static_cast<unsigned>(n);
}

void CMFCStdioFile::Write(const void* buffer, unsigned count) {
    if (count == 0)
        return;
    if (stream == nullptr)
        Fail(kErrWriteFailed, EBADF);
    // Success may mean only that the bytes reached the buffer; a later seek or close can still
    // fail on them. If this throws during a replacing write, the failed mark makes the destructor
    // drop the temporary.
    if (std::fwrite(buffer, 1, count, stream) < count)
        Fail(kErrWriteFailed, errno);
}

long CMFCStdioFile::Seek(long offset, unsigned origin) {
    if (stream == nullptr || !ValidOrigin(origin))
        Fail(kErrSeekFailed, stream == nullptr ? EBADF : EINVAL);
    if (::fseeko(stream, static_cast<off_t>(offset), static_cast<int>(origin)) != 0)
        Fail(kErrSeekFailed, errno);
    // fseeko returns only success or failure, so the new position is asked for separately.
    return GetPosition();
}

long CMFCStdioFile::GetPosition() {
    if (stream == nullptr)
        Fail(kErrSeekFailed, EBADF);
    // ftello allows for buffered data; the descriptor's own offset may be ahead of the reader or
    // behind the writer.
    off_t position = ::ftello(stream);
    if (position < 0)
        Fail(kErrSeekFailed, errno);
    return static_cast<long>(position);
}

char* CMFCStdioFile::ReadString(char* buffer, int size) {
    GRD_ASSERT(buffer != nullptr && size > 0);
    if (stream == nullptr)
        Fail(kErrReadFailed, EBADF);
    std::clearerr(stream);
    if (std::fgets(buffer, size, stream) == nullptr) {
        // fgets gives null both at the end and on an error, and only a clean end returns null
        // here. A last line without a line feed is still returned, and null follows on the next
        // call.
        if (std::feof(stream) && !std::ferror(stream))
            return nullptr;
        Fail(kErrReadFailed, errno);
    }
    if (textMode) {
        size_t length = std::strlen(buffer);
        FoldLineEnd(buffer, length);
    }
    return buffer;
}

bool CMFCStdioFile::ReadString(std::string& line) {
    if (stream == nullptr)
        Fail(kErrReadFailed, EBADF);
    std::clearerr(stream);
    char* data = nullptr;
    size_t capacity = 0;
    ssize_t n = ::getline(&data, &capacity, stream);
    if (n < 0) {
        // errno is saved before free, which could change it. getline may have allocated the buffer
        // even when it fails, so it is freed on this path too, before Fail throws.
        int error = errno;
        bool atEnd = std::feof(stream) && !std::ferror(stream);
        std::free(data);
        if (atEnd)
            return false;
        Fail(kErrReadFailed, error);
    }
    size_t length = static_cast<size_t>(n);
    if (textMode)
        FoldLineEnd(data, length);
    // The length is passed explicitly, so zero bytes inside a line are kept. An empty line arrives
    // as its line feed alone, while at the end of the file line is left unchanged.
    line.assign(data, length);
    std::free(data);
    return true;
}

void CMFCStdioFile::WriteString(const char* text) {
    if (stream == nullptr)
        Fail(kErrWriteFailed, EBADF);
    // fputs adds no line feed and nothing is translated in text mode, so the caller supplies the
    // line ends.
    if (std::fputs(text, stream) == EOF)
        Fail(kErrWriteFailed, errno);
}

} // namespace grd
