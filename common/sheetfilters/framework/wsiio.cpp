// The input stream of every importer: a raw handle for block reads and a C
// stream for characters and lines over a file, or a block of memory read in
// place; the position feeds every record and the status gauge.
#include <sheetfilters/WsiFramework.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The piece size in which WsiReadLarge copies memory input.
constexpr int32_t kLargePiece = 30000;
constexpr int32_t kTextSample = 4000;

bool IsMemory(const WsiImportContext* c) {
    return c->memoryInput;
}

// Opens the run's path read-only and measures it; -1 when it cannot be had
// (also for files whose size does not fit the protocol's 32-bit sizes).
int OpenMeasured(const char* path, int32_t& size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Directories, pipes and devices are refused because their size says nothing about the data.
    // The upper limit keeps the cast to int32_t below from overflowing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        ::close(fd);
        return -1;
    }
    size = static_cast<int32_t>(st.st_size);
    return fd;
}

} // namespace

// Opens the raw handle used by WsiReadBlock and WsiSeekInput. Memory input needs no handle, just
// its size and a position of 0.
bool WsiOpenInput(WsiImportContext* c) {
    c->inputPosition = 0;
    if (IsMemory(c)) {
        c->inputSize = c->memorySize;
        return true;
    }
    const int fd = OpenMeasured(c->path, c->inputSize);
    if (fd < 0)
        return false;
    c->fileHandle = fd;
    return true;
}

int WsiCloseInput(WsiImportContext* c) {
    if (IsMemory(c))
        return 0;
    // Closing a handle that is not open is reported as an internal warning, so this call must be
    // paired with a successful WsiOpenInput.
    if (c->fileHandle < 0) {
        WsiReport(c->instance, "wsiio", __LINE__, WSI_MSG_INTERNAL, nullptr, WSI_FLAGS_WARNING);
        c->fileHandle = -1;
        return -1;
    }
    const int result = ::close(c->fileHandle);
    c->fileHandle = -1;
    return result;
}

// Opens the C stream used by the character and line functions. It is separate from the raw handle,
// and each has its own close function.
bool WsiOpenInputStream(WsiImportContext* c) {
    c->inputPosition = 0;
    if (IsMemory(c)) {
        c->inputSize = c->memorySize;
        return true;
    }
    int32_t size = 0;
    const int fd = OpenMeasured(c->path, size);
    if (fd < 0)
        return false;
    c->stream = ::fdopen(fd, "rb");
    // After a successful fdopen the stream owns the descriptor and fclose closes it. On failure it
    // is still ours and must be closed here.
    if (!c->stream) {
        ::close(fd);
        return false;
    }
    c->inputSize = size;
    return true;
}

int WsiCloseInputStream(WsiImportContext* c) {
    // Unlike WsiCloseInput, closing a stream that is not open is quietly accepted.
    if (IsMemory(c) || !c->stream)
        return 0;
    const int result = std::fclose(c->stream);
    c->stream = nullptr;
    return result;
}

// An offset equal to the memory size is allowed and means the end of the input. The position
// changes only if the seek succeeds.
bool WsiSeekInputStream(WsiImportContext* c, int32_t offset) {
    if (offset < 0)
        return false;
    if (IsMemory(c)) {
        if (offset > c->memorySize)
            return false;
    } else if (!c->stream || std::fseek(c->stream, offset, SEEK_SET) != 0) {
        return false;
    }
    c->inputPosition = offset;
    return true;
}

// Returns the next byte as 0 to 255, or -1 at the end or without a stream, so the result has to be
// held in an int.
int WsiReadChar(WsiImportContext* c) {
    if (!IsMemory(c)) {
        if (!c->stream)
            return -1;
        const int ch = std::fgetc(c->stream);
        if (ch == EOF)
            return -1;
        ++c->inputPosition;
        return ch;
    }
    if (c->inputPosition >= c->memorySize)
        return -1;
    const uint8_t byte = c->memoryData[c->inputPosition];
    // In memory input a zero byte or byte 26 ends the text. The position does not move past it, so
    // repeated calls keep returning -1.
    if (byte == 0 || byte == 26)
        return -1;
    ++c->inputPosition;
    // CR LF is returned as a single 10 while the position advances by two. A lone CR is returned
    // as 13.
    if (byte == 13 && c->inputPosition < c->memorySize && c->memoryData[c->inputPosition] == 10) {
        ++c->inputPosition;
        return 10;
    }
    return byte;
}

int WsiUngetChar(WsiImportContext* c, int character) {
    if (IsMemory(c)) {
        // Memory input is read in place and never written: stepping back is
        // all a caller can ask for.
        if (c->inputPosition == 0)
            return -1;
        // Stepping back after a CR LF pair lands on the LF, so the next read gives 10 again. The
        // character passed in is returned but not stored.
        --c->inputPosition;
        return character;
    }
    if (!c->stream || std::ungetc(character, c->stream) == EOF)
        return -1;
    --c->inputPosition;
    return character;
}

// Reads up to size - 1 bytes and keeps the newline. Returns the length, 0 at the end of the input
// and -1 for a stream error. A longer line continues in the next call.
int WsiReadLine(WsiImportContext* c, char* buffer, int size) {
    if (size <= 0)
        return 0;
    if (!IsMemory(c)) {
        if (!c->stream)
            return -1;
        if (!std::fgets(buffer, size, c->stream)) {
            buffer[0] = '\0';
            return std::ferror(c->stream) ? -1 : 0;
        }
        // fgets does not tell how far it read, so the position comes from the stream itself.
        const long at = std::ftell(c->stream);
        if (at >= 0)
            c->inputPosition = static_cast<int32_t>(at);
        return static_cast<int>(std::strlen(buffer));
    }
    int n = 0;
    while (n < size - 1) {
        const int ch = WsiReadChar(c);
        if (ch < 0)
            break;
        buffer[n++] = static_cast<char>(ch);
        if (ch == '\n')
            break;
    }
    buffer[n] = '\0';
    return n;
}

// Joins pieces from WsiReadLine until a newline or the end of the input. The result counts the
// whole line's bytes even if it was too long to keep, so 0 means that no input is left.
int64_t WsiReadWholeLine(WsiImportContext* c, std::string& line, size_t limit, bool& tooLong) {
    line.clear();
    tooLong = false;
    char piece[64 * 1024];
    int64_t total = 0;
    for (;;) {
        const int n = WsiReadLine(c, piece, sizeof piece);
        if (n < 0)
            return -1;
        if (n == 0)
            return total;
        total += n;
        if (!tooLong && line.size() + static_cast<size_t>(n) > limit) {
            tooLong = true;
            // The swap frees the memory, which clear() need not do. Reading goes on to the
            // newline, so the next call starts at the next line.
            std::string().swap(line);
        }
        if (!tooLong)
            line.append(piece, static_cast<size_t>(n));
        if (piece[n - 1] == '\n')
            return total;
    }
}

// Returns the bytes delivered, which are fewer than count only at the end of the input, or -1 on
// failure.
int32_t WsiReadBlock(WsiImportContext* c, void* destination, int32_t count) {
    if (count <= 0)
        return 0;
    if (IsMemory(c)) {
        const int32_t left = c->memorySize - c->inputPosition;
        const int32_t n = count < left ? count : left;
        if (n <= 0)
            return 0;
        std::memcpy(destination, c->memoryData + c->inputPosition, static_cast<size_t>(n));
        c->inputPosition += n;
        return n;
    }
    if (c->fileHandle < 0)
        return -1;
    int32_t got = 0;
    auto* out = static_cast<char*>(destination);
    while (got < count) {
        const ssize_t n = ::read(c->fileHandle, out + got, static_cast<size_t>(count - got));
        // A read interrupted by a signal is repeated, and short reads are continued by the loop,
        // so callers do not see either.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<int32_t>(n);
    }
    c->inputPosition += got;
    return got;
}

int32_t WsiReadLarge(WsiImportContext* c, void* destination, int32_t count) {
    if (!IsMemory(c))
        return WsiReadBlock(c, destination, count);
    int32_t total = 0;
    auto* out = static_cast<char*>(destination);
    while (total < count) {
        // For 70000 bytes the pieces are 30000, 30000 and 10000.
        const int32_t piece = count - total < kLargePiece ? count - total : kLargePiece;
        const int32_t n = WsiReadBlock(c, out + total, piece);
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

bool WsiSeekInput(WsiImportContext* c, int32_t offset) {
    if (offset < 0)
        return false;
    if (IsMemory(c)) {
        if (offset > c->memorySize)
            return false;
    } else if (c->fileHandle < 0 || ::lseek(c->fileHandle, offset, SEEK_SET) != offset) {
        return false;
    }
    c->inputPosition = offset;
    return true;
}

// Judges the first 4000 bytes or fewer. The sample is consumed, so callers must seek back before
// parsing. Empty or unreadable input counts as text.
bool WsiLooksLikeText(WsiImportContext* c) {
    unsigned char sample[kTextSample];
    int32_t n = WsiReadBlock(c, sample, kTextSample);
    if (n <= 0)
        return true;
    if (IsMemory(c)) {
        const void* nul = std::memchr(sample, 0, static_cast<size_t>(n));
        // The character functions stop at a zero byte in memory input, so just the part before it
        // is judged.
        if (nul)
            n = static_cast<int32_t>(static_cast<const unsigned char*>(nul) - sample);
        if (n == 0)
            return true;
    }
    int lines = 0, printable = 0, control = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char b = sample[i];
        if (b == '\n')
            ++lines;
        // Byte 26 counts neither for nor against text, though it stays part of n.
        if (b == 26)
            continue;
        if (std::isspace(b) || std::isprint(b) || b >= 0x80)
            ++printable;
        else
            ++control;
    }
    // One zero byte at the very end of the sample is forgiven.
    if (sample[n - 1] == 0)
        --control;
    // Integer division sets the exact limit: with 4000 bytes, 159 control bytes give 3 and pass,
    // 160 give 4 and fail.
    if (control * 100 / n > 3)
        return false;
    const int averageLine = n / (lines + 1);
    const int share = printable * 100 / n;
    // Rejects a low printable share once there are at least 20 bytes, or a share below 96 with
    // very long lines: 4000 bytes with 9 newlines average 400.
    return !((share <= 75 && n >= 20) || (share < 96 && averageLine >= 300));
}

// Accepts leading space, a sign, "12.", ".5" and exponents such as "1e5" or "1D5"; "." and "1e"
// fail. It checks the form and converts nothing.
bool WsiIsNumberText(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    if (std::isdigit(*p)) {
        while (std::isdigit(*p))
            ++p;
        if (*p == '.')
            ++p;
        while (std::isdigit(*p))
            ++p;
    } else if (*p == '.' && std::isdigit(p[1])) {
        ++p;
        while (std::isdigit(*p))
            ++p;
    } else {
        return false;
    }
    if (*p == 'D' || *p == 'E' || *p == 'd' || *p == 'e') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!std::isdigit(*p))
            return false;
        while (std::isdigit(*p))
            ++p;
    }
    // Only the character right after the number is checked, so "12 abc" is accepted and "12abc" is
    // not.
    return *p == '\0' || std::isspace(*p);
}
