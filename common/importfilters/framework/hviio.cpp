// The input of a run: a character stream for text formats and raw block
// reads for binary ones, over a named file or a memory block alike. Both
// keep the context's input position, which drives the progress reports.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hviframework/HviFramework.h>

#include <platform/base/Files.h>

namespace {

constexpr int kEndOfText = 0x1A;
// Raw file reads are served from blocks of this size, so that a reader
// taking a record a few bytes at a time costs few system calls; reads this
// large go to the caller's buffer directly.
constexpr uint32_t kRawBlock = 1u << 16;

bool IsMemory(const HviImportContext* context) {
    return context->memoryData != nullptr;
}

// Text mode as the original platform's C library gives it: CR LF reads as
// LF and Ctrl-Z ends the text; positions still count file bytes. The mode's
// 't' (or no 'b') asks for it; the context keeps it in the stream's state.
bool WantsTextMode(const char* mode) {
    return mode == nullptr || std::strchr(mode, 'b') == nullptr;
}

// Per stream: whether text mode applies. One run owns one stream, so a
// small side table is enough.
struct StreamState {
    std::FILE* stream = nullptr;
    bool text = false;
};
thread_local StreamState g_state;

// The stream belongs to the run's thread: characters are taken without
// the stream's lock, and the side table is looked at once a character.
int FileGetChar(HviImportContext* context) {
    std::FILE* f = context->stream;
    const int c = getc_unlocked(f);
    if (c == EOF)
        return -1;
    const StreamState& state = g_state;
    if (state.stream == f && state.text) {
        if (c == kEndOfText) {
            std::ungetc(c, f);
            return -1;
        }
        if (c == '\r') {
            const int next = getc_unlocked(f);
            if (next == '\n') {
                context->inputPosition += 2;
                return '\n';
            }
            if (next != EOF)
                std::ungetc(next, f);
        }
    }
    ++context->inputPosition;
    return c;
}

} // namespace

bool HviStreamOpen(HviImportContext* context, const char* mode) {
    if (IsMemory(context)) {
        context->inputSize = context->memorySize;
        context->inputPosition = 0;
        return true;
    }
    std::FILE* stream = plat::OpenInputStream(context->path);
    if (stream == nullptr)
        return false;
    struct stat st {};
    if (::fstat(fileno(stream), &st) != 0) {
        std::fclose(stream);
        return false;
    }
    context->inputSize = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
    context->stream = stream;
    g_state.stream = context->stream;
    g_state.text = WantsTextMode(mode);
    context->inputPosition = 0;
    return true;
}

int HviStreamClose(HviImportContext* context) {
    if (IsMemory(context) || context->stream == nullptr)
        return 0;
    if (g_state.stream == context->stream)
        g_state = StreamState{};
    const int result = std::fclose(context->stream);
    context->stream = nullptr;
    return result;
}

bool HviStreamSeek(HviImportContext* context, uint32_t offset) {
    if (IsMemory(context)) {
        if (offset > context->memorySize)
            return false;
    } else if (context->stream == nullptr || std::fseek(context->stream, long(offset), SEEK_SET) != 0) {
        return false;
    }
    context->inputPosition = offset;
    return true;
}

int HviStreamGetChar(HviImportContext* context) {
    if (IsMemory(context)) {
        if (context->inputPosition >= context->memorySize)
            return -1;
        const int c = context->memoryData[context->inputPosition];
        if (c == 0 || c == kEndOfText)
            return -1;
        ++context->inputPosition;
        return c;
    }
    if (context->stream == nullptr)
        return -1;
    return FileGetChar(context);
}

int HviStreamGetLine(HviImportContext* context, char* buffer, int size) {
    if (size <= 0)
        return 0;
    int n = 0;
    while (n < size - 1) {
        const int c = HviStreamGetChar(context);
        if (c < 0)
            break;
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    if (n == 0 && !IsMemory(context) && context->stream != nullptr && std::ferror(context->stream))
        return -1;
    return n;
}

bool HviRawOpen(HviImportContext* context, int mode) {
    if (IsMemory(context)) {
        context->inputSize = context->memorySize;
        context->inputPosition = 0;
        return true;
    }
    (void)mode; // reading is the only mode there is
    const int fd = plat::OpenInput(context->path);
    if (fd < 0)
        return false;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return false;
    }
    context->rawHandle = fd;
    context->rawBuffer.clear();
    context->rawBufferStart = 0;
    context->inputSize = end > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(end);
    context->inputPosition = 0;
    return true;
}

int HviRawClose(HviImportContext* context) {
    if (IsMemory(context))
        return 0;
    if (context->rawHandle < 0) {
        HVI_REPORT(context, HVI_MSG_INTERNAL, HVI_REPORT_WARNING);
        context->rawHandle = -1;
        return -1;
    }
    const int result = ::close(context->rawHandle);
    context->rawHandle = -1;
    context->rawBuffer.clear();
    context->rawBuffer.shrink_to_fit();
    return result;
}

int32_t HviRawRead(HviImportContext* context, void* buffer, uint32_t count) {
    if (IsMemory(context)) {
        const uint32_t left =
            context->inputPosition < context->memorySize ? context->memorySize - context->inputPosition : 0;
        const uint32_t n = std::min(count, left);
        if (n > 0)
            std::memcpy(buffer, context->memoryData + context->inputPosition, n);
        context->inputPosition += n;
        return int32_t(n);
    }
    if (context->rawHandle < 0)
        return -1;
    // The position lies within the block or at its end, where the
    // descriptor stands.
    std::vector<uint8_t>& block = context->rawBuffer;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t from = context->inputPosition + done - context->rawBufferStart;
        if (from < block.size()) {
            const uint32_t n = std::min(count - done, uint32_t(block.size()) - from);
            std::memcpy(out + done, block.data() + from, n);
            done += n;
            continue;
        }
        const bool direct = count - done >= kRawBlock;
        if (!direct)
            block.resize(kRawBlock);
        const ssize_t got = direct ? ::read(context->rawHandle, out + done, count - done)
                                   : ::read(context->rawHandle, block.data(), kRawBlock);
        if (got < 0) {
            block.clear();
            context->rawBufferStart = context->inputPosition + done;
            if (errno == EINTR)
                continue;
            if (done == 0)
                return -1;
            break;
        }
        context->rawBufferStart = context->inputPosition + done;
        if (direct) {
            block.clear();
            context->rawBufferStart += uint32_t(got);
            done += uint32_t(got);
        } else {
            block.resize(size_t(got));
        }
        if (got == 0)
            break;
    }
    context->inputPosition += done;
    return int32_t(done);
}

int32_t HviRawReadHuge(HviImportContext* context, void* buffer, uint32_t count) {
    if (!IsMemory(context))
        return HviRawRead(context, buffer, count);
    const uint32_t left =
        context->inputPosition < context->memorySize ? context->memorySize - context->inputPosition : 0;
    const uint32_t n = std::min(count, left);
    constexpr uint32_t kPiece = 30000;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint8_t* in = context->memoryData + context->inputPosition;
    uint32_t done = 0;
    if (n > kPiece) {
        const uint32_t pieces = (n - 1) / kPiece;
        for (uint32_t i = 0; i < pieces; ++i, done += kPiece)
            std::memcpy(out + done, in + done, kPiece);
    }
    if (n > done)
        std::memcpy(out + done, in + done, n - done);
    context->inputPosition += n;
    return int32_t(n);
}

bool HviRawSeek(HviImportContext* context, uint32_t offset) {
    if (IsMemory(context)) {
        if (offset > context->memorySize)
            return false;
    } else if (context->rawHandle < 0) {
        return false;
    } else if (offset < context->rawBufferStart ||
               offset - context->rawBufferStart > context->rawBuffer.size()) {
        if (::lseek(context->rawHandle, off_t(offset), SEEK_SET) < 0)
            return false;
        context->rawBuffer.clear();
        context->rawBufferStart = offset;
    }
    context->inputPosition = offset;
    return true;
}
