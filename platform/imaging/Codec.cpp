// The driver table, sources and sinks, and what the drivers share.
#include "CodecCommon.h"

#include <platform/base/Files.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Bounds each side before any size is multiplied: with both sides at most 2^20 and 4 bytes a
// pixel, the product in CheckSize stays near 2^42, far inside 64 bits.
constexpr int64_t kMaxSide = int64_t(1) << 20;
// A fixed ceiling of one byte under 4 GiB for one image's pixels, which holds even when
// SetImageMemoryLimit asks for more.
constexpr uint64_t kMaxImageBytes = (uint64_t(1) << 32) - 1;
// In bytes, 2 GiB at the start. It is compared with one file or one image at a time and is not a
// running total. Atomic because it may be set while another thread decodes.
std::atomic<uint64_t> g_memoryLimit{uint64_t(2) << 30};

// Detection order: formats with signatures first, TGA (which has none) last.
const ImageDriver* const kDrivers[] = {
    &codec::kBmpDriver, &codec::kPngDriver, &codec::kJpegDriver, &codec::kTiffDriver,
    &codec::kGifDriver, &codec::kDcxDriver, &codec::kPcxDriver,  &codec::kTgaDriver,
};

// Copies the drivers out of the pointer table into one contiguous array, which ImageDrivers can
// hand out as a span. The order is kept, since detection depends on it.
std::vector<ImageDriver> DriverRows() {
    std::vector<ImageDriver> rows;
    for (const ImageDriver* d : kDrivers)
        rows.push_back(*d);
    return rows;
}

// Reads from the descriptor's current position to its end. `storage` is replaced only on success,
// and closing the descriptor is left to the caller.
ImageResult ReadAll(int fd, const std::string& name, std::vector<uint8_t>& storage) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return codec::Fail(ImageStatus::CannotOpen, "cannot read " + name + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return codec::Fail(ImageStatus::CannotOpen, "cannot read " + name + ": it is a folder");
    // Taken once, so that a limit changed meanwhile does not change the rule halfway through a
    // file.
    const uint64_t limit = ImageMemoryLimit();
    // Refuses an oversized regular file before any of it is read. A pipe has no usable size here,
    // so the loop below checks again as the bytes arrive.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit)
        return codec::Fail(ImageStatus::OutOfMemory, name + " is larger than the image memory limit");
    std::vector<uint8_t> bytes;
    // A file of known size is read into room made for it once.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        try {
            bytes.reserve(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            return codec::Fail(ImageStatus::OutOfMemory, "out of memory reading " + name);
        }
    }
    uint8_t chunk[65536];
    // Runs until read() answers 0 and not until st_size bytes have come, because a pipe tells no
    // size and a file may change length while it is read.
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return codec::Fail(ImageStatus::CannotOpen, "cannot read " + name + ": " + std::strerror(errno));
        if (n == 0)
            break;
        // Checked before the chunk is added, so the bytes held never pass the limit; a file of
        // exactly the limit is still accepted.
        if (bytes.size() + static_cast<size_t>(n) > limit)
            return codec::Fail(ImageStatus::OutOfMemory, name + " is larger than the image memory limit");
        // May throw bad_alloc when the reserve was not enough, as for a pipe. ReadImage,
        // ReadImageInfo and ReadImageTags turn that into OutOfMemory.
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    storage = std::move(bytes);
    return codec::Success();
}

// write() may take fewer bytes than offered, so the rest is offered again from `done` on. An empty
// vector succeeds without a call.
ImageResult WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would repeat for ever, so it counts as an I/O
        // error.
        if (n <= 0)
            return codec::Fail(ImageStatus::WriteError,
                               std::string("cannot write the image: ") + std::strerror(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    return codec::Success();
}

// Sets `result` only when no driver is found, so callers can return it as it stands after a null.
// Empty data gets a status of its own, ShortData.
const ImageDriver* DriverOf(std::span<const uint8_t> bytes, ImageResult& result) {
    const ImageDriver* driver = DetectImageFormat(bytes);
    if (!driver)
        result =
            codec::Fail(bytes.empty() ? ImageStatus::ShortData : ImageStatus::NotHandled,
                        bytes.empty() ? "the image file is empty" : "the data is of no known image format");
    return driver;
}

// Passes a driver's reports of rows on and counts them, so that the rows a
// driver does not report itself are reported when it is done.
class CountedProgress {
public:
    // Inner() hands out a pointer to this object, so it has to outlive the driver call that
    // reports through it.
    explicit CountedProgress(const ImageProgress& outer) : outer_(outer) {}
    // Without an outer callback the driver gets an empty progress too, so nothing is relayed or
    // counted.
    ImageProgress Inner() { return outer_.rows ? ImageProgress{Relay, this} : ImageProgress{}; }
    // Reports the rows left unreported; false when the progress answered stop.
    bool Finish(int32_t total) {
        // A driver may report more rows than the image has, for instance over several passes; then
        // nothing is left to report.
        if (!outer_.rows || rows_ >= total)
            return true;
        // With 100 rows in all and 60 relayed so far, this reports the last 40 in one call. The
        // count is raised first, so a second Finish would report nothing.
        const auto left = static_cast<int32_t>(total - rows_);
        rows_ = total;
        return outer_.rows(outer_.context, left, total);
    }

private:
    // A static function, since the callback is a plain pointer with a context; `self` is the
    // CountedProgress that Inner() stored. The outer callback's answer goes back unchanged, so a
    // stop reaches the driver.
    static bool Relay(void* self, int32_t rows, int32_t total) {
        auto* c = static_cast<CountedProgress*>(self);
        c->rows_ += rows;
        return c->outer_.rows(c->outer_.context, rows, total);
    }
    ImageProgress outer_;
    int64_t rows_ = 0;
};

// An encoder's bytes kept in memory.
class MemoryWriter final : public ImageWriter {
public:
    // Holds a reference: the vector belongs to the caller and must outlive the writer.
    explicit MemoryWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Writes at the current position, overwriting what is there and growing the vector as needed.
    // After a Seek past the end the gap is filled with zeros: with 10 bytes held, Seek(20) and a
    // write of 4 give 24 bytes, of which 10 to 19 are zero.
    bool Write(const void* data, size_t size) override {
        // Returns early so that a seek followed by an empty write does not grow the file, and
        // memcpy is not handed a null pointer.
        if (size == 0)
            return true;
        try {
            if (pos_ + size > bytes_.size())
                bytes_.resize(static_cast<size_t>(pos_ + size));
        } catch (const std::bad_alloc&) {
            error = "out of memory for the encoded image";
            return false;
        }
        std::memcpy(bytes_.data() + pos_, data, size);
        pos_ += size;
        return true;
    }
    // Moves the position only; the vector grows when something is written there.
    bool Seek(uint64_t position) override {
        pos_ = position;
        return true;
    }
    // Copies what exists from `position` on and returns the count, which is short at the end of
    // the data. The write position does not move.
    size_t ReadAt(uint64_t position, void* data, size_t size) override {
        if (position >= bytes_.size())
            return 0;
        const size_t n = std::min<uint64_t>(size, bytes_.size() - position);
        std::memcpy(data, bytes_.data() + position, n);
        return n;
    }
    uint64_t Position() const override { return pos_; }
    uint64_t Size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t>& bytes_;
    uint64_t pos_ = 0;
};

// An encoder's bytes written to a file descriptor from `base` on, gathered
// into writes of about a megabyte.
class FdWriter final : public ImageWriter {
public:
    // Positions given to this writer count from `base`, so an image can follow other data in the
    // same file. The descriptor stays the caller's.
    FdWriter(int fd, uint64_t base) : fd_(fd), base_(base) {}
    // The buffer holds one unbroken run of bytes that starts at bufferAt_. A write that does not
    // continue the run, as after a Seek, sends it out first. With bytes 0 to 999 buffered, Seek(4)
    // and a write of 4 flush the 1000 bytes at 0, then start a new run at 4.
    bool Write(const void* data, size_t size) override {
        // Flushed before it would grow past its megabyte (a vector that grows
        // doubles: two megabytes held).
        if (!buffer_.empty() && (pos_ != bufferAt_ + buffer_.size() || buffer_.size() + size > kBuffer) &&
            !Flush())
            return false;
        // An empty buffer starts a new run wherever the position now stands.
        if (buffer_.empty())
            bufferAt_ = pos_;
        const auto* p = static_cast<const uint8_t*>(data);
        // A piece of a megabyte or more goes straight to the file without a copy. The buffer is
        // empty by then, so nothing written earlier is overtaken.
        if (buffer_.empty() && size >= kBuffer) {
            if (!WriteAt(p, size, pos_))
                return false;
        } else {
            buffer_.reserve(kBuffer);
            buffer_.insert(buffer_.end(), p, p + size);
        }
        pos_ += size;
        // Size is the furthest byte written, so going back to patch a header does not shrink it.
        size_ = std::max(size_, pos_);
        // The check above lets the buffer reach exactly kBuffer but not pass it; a buffer just
        // filled is sent out here.
        return buffer_.size() < kBuffer || Flush();
    }
    bool Seek(uint64_t position) override {
        pos_ = position;
        return true;
    }
    // Flushes first, because pread would not see bytes that are still in the buffer. A failed
    // flush reads as 0 bytes, with the reason in `error`.
    size_t ReadAt(uint64_t position, void* data, size_t size) override {
        return Flush() ? codec::ReadFully(fd_, base_ + position, data, size) : 0;
    }
    uint64_t Position() const override { return pos_; }
    uint64_t Size() const override { return size_; }
    // The buffer is emptied whether or not the write worked, so a failure is returned once and the
    // caller has to stop on it. clear() keeps the capacity, so later runs need no new allocation.
    bool Flush() {
        if (buffer_.empty())
            return true;
        const bool ok = WriteAt(buffer_.data(), buffer_.size(), bufferAt_);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr size_t kBuffer = size_t(1) << 20;
    // pwrite leaves the descriptor's own position alone; Encode moves it past the image at the
    // end.
    bool WriteAt(const uint8_t* data, size_t size, uint64_t at) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(base_ + at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = std::string("cannot write the image: ") + std::strerror(n < 0 ? errno : EIO);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    int fd_;
    uint64_t base_;
    // All three count from base_, not from the start of the file.
    uint64_t pos_ = 0, size_ = 0, bufferAt_ = 0;
    std::vector<uint8_t> buffer_;
};

// Turns an encoder's bad_alloc into a result, so that Encode still goes through its normal failure
// path and does not commit the file.
ImageResult Encoded(const ImageDriver& driver, const Image& image, const ImageOptions& options,
                    ImageWriter& out) {
    try {
        return driver.encode(image, options, out);
    } catch (const std::bad_alloc&) {
        return codec::Fail(ImageStatus::OutOfMemory, "out of memory encoding the image");
    }
}

} // namespace

// What ReadImage and WriteImage need of sources and sinks.
struct SourceAccess {
    static ImageResult DecodeBytes(std::span<const uint8_t> bytes, int page, Image& image,
                                   const ImageProgress& progress) {
        ImageResult result;
        const ImageDriver* driver = DriverOf(bytes, result);
        return driver ? driver->decode(bytes, page, image, progress) : result;
    }

    // A regular file whose driver decodes from the descriptor is not read
    // into memory; anything else is.
    static ImageResult Decode(const ImageSource& source, int page, Image& image,
                              const ImageProgress& progress) {
        // Tells a real outcome from a source that WithFile passed over, whose result means
        // nothing. A path that could not be opened counts as handled, so it is not opened a second
        // time.
        bool handled = false;
        ImageResult result = WithFile(
            source, [](const ImageDriver& d) { return d.decodeFile != nullptr; },
            [&](int fd, uint64_t at, uint64_t size, const ImageDriver& d) {
                return d.decodeFile(fd, at, size, page, image, progress);
            },
            handled);
        if (handled)
            return result;
        // Has to live until the decoder returns, since `bytes` may point into it. For a memory
        // source it stays empty and `bytes` points at the caller's data.
        std::vector<uint8_t> storage;
        std::span<const uint8_t> bytes;
        result = source.Bytes(storage, bytes);
        return result ? DecodeBytes(bytes, page, image, progress) : result;
    }

    static ImageResult Info(const ImageSource& source, ImageInfo& info) {
        bool handled = false;
        ImageResult result = WithFile(
            source, [](const ImageDriver& d) { return d.infoFile != nullptr; },
            [&](int fd, uint64_t at, uint64_t size, const ImageDriver& d) {
                // The format comes from the driver that matched; the driver's own function is left
                // to fill in the rest.
                info.format = d.id;
                return d.infoFile(fd, at, size, info);
            },
            handled);
        if (handled)
            return result;
        std::vector<uint8_t> storage;
        std::span<const uint8_t> bytes;
        result = source.Bytes(storage, bytes);
        // A null driver means either that the source could not be read or that no format matched;
        // `result` holds the reason in both cases.
        const ImageDriver* driver = result ? DriverOf(bytes, result) : nullptr;
        if (!driver)
            return result;
        info.format = driver->id;
        return driver->info(bytes, info);
    }

    static ImageResult Tags(const ImageSource& source, int page, std::vector<ImageTag>& tags) {
        bool handled = false;
        // Accepts every driver, because TagsOf works through a FileAccess, which reads a
        // descriptor and memory alike and needs no decodeFile. A format without tags is refused
        // there, before the file is read whole.
        ImageResult result = WithFile(
            source, [](const ImageDriver&) { return true; },
            [&](int fd, uint64_t at, uint64_t size, const ImageDriver& d) {
                return TagsOf(d, codec::FileAccess(fd, at, size), page, tags);
            },
            handled);
        if (handled)
            return result;
        std::vector<uint8_t> storage;
        std::span<const uint8_t> bytes;
        result = source.Bytes(storage, bytes);
        const ImageDriver* driver = result ? DriverOf(bytes, result) : nullptr;
        return driver ? TagsOf(*driver, codec::FileAccess(bytes), page, tags) : result;
    }

    static ImageResult TagsOf(const ImageDriver& driver, const codec::FileAccess& file, int page,
                              std::vector<ImageTag>& tags) {
        if (driver.id != ImageFormat::Tiff)
            return codec::Fail(ImageStatus::NotHandled, std::string(driver.name) + " files carry no tags");
        return codec::TiffTags(file, page, tags);
    }

    // Runs use(fd, offset, size, driver) on a path or descriptor source that
    // is a regular file whose first bytes name a driver that `wanted`
    // accepts, and sets `handled`. A path that cannot be opened fails here;
    // memory, pipes, empty files and the rest are left to the caller, who
    // reads them whole. A descriptor is left at its end, as a whole read
    // leaves it.
    template <class Wanted, class Use>
    static ImageResult WithFile(const ImageSource& source, Wanted wanted, Use use, bool& handled) {
        if (source.kind_ == ImageSource::Kind::Memory)
            return {};
        int fd = source.fd_;
        // A descriptor is read from where it stands, a path from 0. At position 512 of a 2048-byte
        // file, `use` gets offset 512 and size 1536.
        const bool fromPosition = source.kind_ == ImageSource::Kind::Fd;
        if (!fromPosition && (fd = ::open(source.path_.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
            handled = true;
            return codec::Fail(ImageStatus::CannotOpen,
                               "cannot open " + source.path_ + ": " + std::strerror(errno));
        }
        ImageResult result;
        struct stat st {};
        const off_t at = fromPosition ? ::lseek(fd, 0, SEEK_CUR) : 0;
        // On this route the drivers' probes see at most the first 4096 bytes; DriverOf gives them
        // the whole data.
        uint8_t head[4096];
        ssize_t n = 0;
        // `at` is negative when the descriptor cannot seek, and a position past the end would make
        // the size below negative; both leave n at 0. pread does not move the descriptor, so a
        // caller that falls back to a whole read still starts at the right byte.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && at <= st.st_size)
            while ((n = ::pread(fd, head, sizeof head, at)) < 0 && errno == EINTR) {
            }
        const ImageDriver* driver = n > 0 ? DetectImageFormat({head, static_cast<size_t>(n)}) : nullptr;
        if (driver && wanted(*driver)) {
            handled = true;
            result = use(fd, static_cast<uint64_t>(at), static_cast<uint64_t>(st.st_size - at), *driver);
            if (fromPosition)
                ::lseek(fd, 0, SEEK_END);
        }
        // Closes only what was opened here; a descriptor given through FromFd stays open.
        if (!fromPosition)
            ::close(fd);
        return result;
    }

    // Takes one of three routes: a path through a replacing file, a seekable descriptor written in
    // place, and anything else through memory. Encoders may seek back and read, which is why a
    // pipe cannot be written directly.
    static ImageResult Encode(const ImageSink& sink, const ImageDriver& driver, const Image& image,
                              const ImageOptions& options, CountedProgress& counted) {
        // Runs after the encoder and before the last flush or commit on each route, so a failed
        // row or a stop from the progress keeps a path's file from being committed.
        const auto finished = [&](ImageResult result) {
            // Rows that could not be made fail the file before it is kept.
            if (result && image.rows != nullptr && !image.rows->failure)
                result = image.rows->failure;
            if (result && !counted.Finish(image.height))
                result = codec::RowBands::Stopped();
            return result;
        };
        if (sink.kind_ == ImageSink::Kind::Path) {
            ReplacingFile file;
            std::string error;
            if (!file.Open(sink.path_, error))
                return codec::Fail(ImageStatus::CannotOpen, error);
            FdWriter out(file.Descriptor(), 0);
            ImageResult result = finished(Encoded(driver, image, options, out));
            // Up to a megabyte may still be in the buffer, so it has to go out before Commit.
            if (result && !out.Flush())
                result = codec::Fail(ImageStatus::WriteError, out.error);
            if (result && !file.Commit(error))
                result = codec::Fail(ImageStatus::WriteError, error);
            return result;
        }
        // Doubles as the test for seeking: lseek fails with -1 on a pipe, and a memory sink is
        // given -1 outright.
        const off_t at = sink.kind_ == ImageSink::Kind::Fd ? ::lseek(sink.fd_, 0, SEEK_CUR) : -1;
        if (at >= 0) {
            FdWriter out(sink.fd_, static_cast<uint64_t>(at));
            ImageResult result = finished(Encoded(driver, image, options, out));
            if (result && !out.Flush())
                result = codec::Fail(ImageStatus::WriteError, out.error);
            // The writes did not move the descriptor, so it is placed just after the image, where
            // plain writes would have left it. Size is used and not Position, because the encoder
            // may have ended by patching an earlier byte.
            if (result)
                ::lseek(sink.fd_, at + static_cast<off_t>(out.Size()), SEEK_SET);
            return result;
        }
        // Memory, or a descriptor that cannot seek (a pipe): the file is
        // made whole first.
        std::vector<uint8_t> bytes;
        MemoryWriter out(bytes);
        ImageResult result = finished(Encoded(driver, image, options, out));
        if (!result)
            return result;
        // The caller's vector is replaced only after everything succeeded; on failure it keeps its
        // old contents.
        if (sink.kind_ == ImageSink::Kind::Memory) {
            *sink.out_ = std::move(bytes);
            return result;
        }
        return WriteAll(sink.fd_, bytes);
    }
};

// Indexes the table with the type's number; a number past the table gives 0, which callers can
// take as an unknown type. sizeof equals the entry count only because the entries are single
// bytes.
size_t TagTypeSize(TagType type) {
    static const uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const auto n = static_cast<size_t>(type);
    return n < sizeof kSizes ? kSizes[n] : 0;
}

ImageSource ImageSource::FromPath(std::string path) {
    ImageSource s;
    s.kind_ = Kind::Path;
    s.path_ = std::move(path);
    return s;
}
// The descriptor is borrowed: reading moves its position but does not close it.
ImageSource ImageSource::FromFd(int fd) {
    ImageSource s;
    s.kind_ = Kind::Fd;
    s.fd_ = fd;
    return s;
}
// Keeps the pointer without copying, so the memory must outlive the reads from this source. A null
// pointer counts as empty whatever size is given.
ImageSource ImageSource::FromMemory(const void* data, size_t size) {
    ImageSource s;
    s.data_ = static_cast<const uint8_t*>(data);
    s.size_ = data ? size : 0;
    return s;
}

// On success `bytes` views either the source's own memory or `storage`, so neither may change
// while it is in use. On failure `bytes` is left alone.
ImageResult ImageSource::Bytes(std::vector<uint8_t>& storage, std::span<const uint8_t>& bytes) const {
    ImageResult result;
    switch (kind_) {
    case Kind::Memory:
        bytes = {data_, size_};
        return result;
    case Kind::Fd:
        result = ReadAll(fd_, "the image file", storage);
        break;
    case Kind::Path: {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return codec::Fail(ImageStatus::CannotOpen, "cannot open " + path_ + ": " + std::strerror(errno));
        result = ReadAll(fd, path_, storage);
        ::close(fd);
        break;
    }
    }
    // Set after ReadAll, which moves a new buffer into `storage`; a span taken earlier would point
    // at the old one.
    if (result)
        bytes = storage;
    return result;
}

ImageSink ImageSink::ToPath(std::string path) {
    ImageSink s;
    s.kind_ = Kind::Path;
    s.path_ = std::move(path);
    return s;
}
ImageSink ImageSink::ToFd(int fd) {
    ImageSink s;
    s.kind_ = Kind::Fd;
    s.fd_ = fd;
    return s;
}
// Keeps the vector's address, so the vector must outlive the sink.
ImageSink ImageSink::ToMemory(std::vector<uint8_t>& out) {
    ImageSink s;
    s.out_ = &out;
    return s;
}

// Only a memory sink can take the buffer over. The cast to a const reference picks the other
// overload; without it this function would call itself.
ImageResult ImageSink::Put(std::vector<uint8_t>&& bytes) const {
    if (kind_ != Kind::Memory)
        return Put(static_cast<const std::vector<uint8_t>&>(bytes));
    *out_ = std::move(bytes);
    return codec::Success();
}

ImageResult ImageSink::Put(const std::vector<uint8_t>& bytes) const {
    switch (kind_) {
    case Kind::Memory:
        *out_ = bytes;
        return codec::Success();
    case Kind::Fd:
        return WriteAll(fd_, bytes);
    case Kind::Path:
        break;
    }
    // The file is committed only after all bytes were written, so a failed write ends before
    // Commit.
    ReplacingFile file;
    std::string error;
    if (!file.Open(path_, error))
        return codec::Fail(ImageStatus::CannotOpen, error);
    if (!file.Write(bytes.data(), bytes.size(), error) || !file.Commit(error))
        return codec::Fail(ImageStatus::WriteError, error);
    return codec::Success();
}

std::span<const ImageDriver> ImageDrivers() {
    // Built once, on first use, and not changed afterwards, so the driver pointers that
    // FindImageDriver and DetectImageFormat return stay valid.
    static const std::vector<ImageDriver> rows = DriverRows();
    return rows;
}

const ImageDriver* FindImageDriver(ImageFormat format) {
    for (const ImageDriver& d : ImageDrivers())
        if (d.id == format)
            return &d;
    return nullptr;
}

// The first probe that accepts wins, so a driver with a loose probe must come after the stricter
// ones in kDrivers.
const ImageDriver* DetectImageFormat(std::span<const uint8_t> head) {
    for (const ImageDriver& d : ImageDrivers())
        if (d.probe(head))
            return &d;
    return nullptr;
}

ImageResult ReadImageInfo(const ImageSource& source, ImageInfo& info) {
    // Filled apart from the caller's `info`, which therefore stays as it was when the read fails.
    ImageInfo found;
    ImageResult result;
    try {
        result = SourceAccess::Info(source, found);
    } catch (const std::bad_alloc&) {
        result = codec::Fail(ImageStatus::OutOfMemory, "out of memory reading the image's header");
    }
    if (result)
        info = found;
    return result;
}

ImageResult ReadImageTags(const ImageSource& source, int page, std::vector<ImageTag>& tags) {
    if (page < 0)
        return codec::Fail(ImageStatus::PageNotFound, "pages are counted from 0");
    std::vector<ImageTag> found;
    ImageResult result;
    try {
        result = SourceAccess::Tags(source, page, found);
    } catch (const std::bad_alloc&) {
        result = codec::Fail(ImageStatus::OutOfMemory, "out of memory reading the tags");
    }
    if (result)
        tags = std::move(found);
    return result;
}

// An empty PixelRoom offers no memory, so Allocate puts the pixels in the image's own `bits`.
ImageResult ReadImage(const ImageSource& source, int page, Image& image, const ImageProgress& progress) {
    return ReadImage(source, page, image, progress, PixelRoom{});
}

ImageResult ReadImage(const ImageSource& source, int page, Image& image, const ImageProgress& progress,
                      const PixelRoom& room) {
    if (page < 0)
        return codec::Fail(ImageStatus::PageNotFound, "pages are counted from 0");
    CountedProgress counted(progress);
    Image decoded;
    // Must be set before decoding, since Allocate asks the room for memory while the driver runs.
    decoded.room = room;
    ImageResult result;
    try {
        result = SourceAccess::Decode(source, page, decoded, counted.Inner());
    } catch (const std::bad_alloc&) {
        result = codec::Fail(ImageStatus::OutOfMemory, "out of memory decoding the image");
    }
    // Reports the rows the driver left out; a stop answered even here discards the decoded image.
    if (result && !counted.Finish(decoded.height))
        result = codec::RowBands::Stopped();
    // The room's callback and context serve this call alone, so the image must not carry them on.
    // lentBits stays: pixels placed in lent memory are still read there, so that memory has to
    // outlive their use.
    decoded.room = PixelRoom{};
    decoded.roomBits = nullptr;
    if (result)
        image = std::move(decoded);
    return result;
}

namespace {

// The encoders that ask for each row once, as their files store them.
bool ReadsRowsInOrder(ImageFormat format) {
    // A format missing here is refused by WriteImage when the image has `rows`, so add one only if
    // its encoder asks for each row once and in order.
    static const ImageFormat kInOrder[] = {ImageFormat::Tiff, ImageFormat::Png, ImageFormat::Bmp,
                                           ImageFormat::Jpeg, ImageFormat::Pcx, ImageFormat::Tga};
    return std::find(std::begin(kInOrder), std::end(kInOrder), format) != std::end(kInOrder);
}

} // namespace

ImageResult WriteImage(const ImageSink& sink, const Image& image, ImageFormat format,
                       const ImageOptions& options) {
    const ImageDriver* driver = FindImageDriver(format);
    if (!driver)
        return codec::Fail(ImageStatus::NotHandled, "no such image format");
    if (image.rows != nullptr && !ReadsRowsInOrder(format))
        return codec::Fail(ImageStatus::NotHandled,
                           std::string(driver->name) + " is not written a row at a time");
    // Checked before the sink is touched, so an unusable image leaves the destination alone.
    ImageResult result = codec::CheckImage(image);
    if (!result)
        return result;
    CountedProgress counted(options.progress);
    // The caller's options are const, so a copy carries the counting progress to the encoder.
    ImageOptions reported = options;
    reported.progress = counted.Inner();
    return SourceAccess::Encode(sink, *driver, image, reported, counted);
}

// Applies to checks made from now on; images already allocated are not affected.
void SetImageMemoryLimit(uint64_t bytes) {
    g_memoryLimit = bytes;
}
uint64_t ImageMemoryLimit() {
    return g_memoryLimit;
}

namespace codec {

// Returns fewer bytes than asked at the end of the file or on an error, and the caller cannot tell
// which from the count. The descriptor's position does not move.
size_t ReadFully(int fd, uint64_t offset, void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<uint8_t*>(data) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t FileAccess::ReadAt(uint64_t at, void* out, size_t n) const {
    // Comes first so that size_ - at below cannot wrap. With 100 bytes, a read of 20 at 90 gives
    // 10, and a read at 100 gives 0.
    if (at >= size_)
        return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - at));
    // A negative descriptor marks an access made from memory.
    if (fd_ < 0) {
        std::memcpy(out, bytes_.data() + at, n);
        return n;
    }
    return ReadFully(fd_, base_ + at, out, n);
}

// Takes 64-bit sides so that sizes from a file header can be checked before they are narrowed to
// 32 bits. The side checks must come before the cast in the StrideOf call.
ImageResult CheckSize(int64_t width, int64_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0)
        return Fail(ImageStatus::Damaged, "the image has no pixels");
    if (width > kMaxSide || height > kMaxSide)
        return Fail(ImageStatus::OutOfMemory, "the image is wider or higher than 2^20 pixels");
    // For example, 40000 x 40000 at 24 bits needs at least 120000 bytes a row, 4.8 billion in all,
    // and is refused whatever the memory limit is.
    const uint64_t bytes = Image::StrideOf(static_cast<int32_t>(width), bitsPerPixel) * uint64_t(height);
    if (bytes > kMaxImageBytes || bytes > ImageMemoryLimit())
        return Fail(ImageStatus::OutOfMemory, "the image is larger than the image memory limit");
    return Success();
}

ImageResult Allocate(Image& image, int64_t width, int64_t height, int bitsPerPixel) {
    ImageResult result = CheckSize(width, height, bitsPerPixel);
    if (!result)
        return result;
    // Set before the room is asked, because `take` is handed the image and may look at its size
    // and depth. They stay set if the allocation then fails.
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.bitsPerPixel = bitsPerPixel;
    try {
        const size_t bytes = image.Stride() * static_cast<size_t>(height);
        // The room may decline by returning null; the pixels then go into `bits` as usual.
        uint8_t* room = image.room.take ? image.room.take(image.room.context, image, bytes) : nullptr;
        if (room != nullptr) {
            // Zeroed as `bits` would be: not every decoder writes every byte
            // (row padding, the runs a compressed bitmap skips).
            std::memset(room, 0, bytes);
            image.bits.clear();
            image.lentBits = image.roomBits = room;
            return Success();
        }
        // Clears a pointer left from an earlier allocation, so that the image does not go on using
        // lent memory in place of `bits`.
        image.lentBits = image.roomBits = nullptr;
        // Ordinary pages: asked for in huge pages, a load waited for the
        // kernel to compact memory (0.6 s for an 8000 x 8000 image with the
        // page cache full) before its first row.
        image.bits.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return Fail(ImageStatus::OutOfMemory, "out of memory for the image");
    }
    return Success();
}

// What an encoder may count on: a known depth, a size within the limits, enough pixel bytes and,
// up to 8 bits, a palette.
ImageResult CheckImage(const Image& image) {
    static const int kDepths[] = {1, 4, 8, 16, 24, 32};
    bool known = false;
    for (int d : kDepths)
        known = known || d == image.bitsPerPixel;
    if (!known)
        return Fail(ImageStatus::NotHandled, "the image has an unknown depth");
    ImageResult result = CheckSize(image.width, image.height, image.bitsPerPixel);
    if (!result)
        return result;
    // Rows are found by stride, so a shorter buffer would be read past its end.
    if (image.PixelBytes() < image.Stride() * static_cast<size_t>(image.height))
        return Fail(ImageStatus::Damaged, "the image's bits are shorter than its size");
    // A 4-bit image may have 1 to 16 colours. Fewer than 16 is allowed, so a pixel's index can
    // still lie past the palette; PixelAt allows for that.
    if (image.bitsPerPixel <= 8 &&
        (image.palette.empty() || image.palette.size() > (size_t(1) << image.bitsPerPixel)))
        return Fail(ImageStatus::Damaged, "an indexed image needs a palette of at most 2^bits colours");
    return Success();
}

std::vector<PaletteEntry> GrayPalette(int entries) {
    std::vector<PaletteEntry> palette(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // Spreads the entries evenly from 0 to 255: four entries give 0, 85, 170 and 255. A single
        // entry is black, which also avoids dividing by zero.
        const auto v = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
        palette[static_cast<size_t>(i)] = {v, v, v, 0};
    }
    return palette;
}

// Needs exactly 2^bits entries rising from black to white; a ramp that runs from white to black
// does not count. The reserved byte is not compared.
bool IsGrayRamp(const std::vector<PaletteEntry>& palette, int bits) {
    const std::vector<PaletteEntry> gray = GrayPalette(1 << bits);
    if (palette.size() != gray.size())
        return false;
    for (size_t i = 0; i < gray.size(); ++i)
        if (palette[i].red != gray[i].red || palette[i].green != gray[i].green ||
            palette[i].blue != gray[i].blue)
            return false;
    return true;
}

// Gives any depth as one colour, with the opacity in `reserved`: 255 unless the image is 32-bit
// and has alpha.
PaletteEntry PixelAt(const Image& image, int32_t y, int32_t x) {
    const uint8_t* row = image.Row(y);
    switch (image.bitsPerPixel) {
    case 16: {
        const unsigned w = ReadLE16(row + 2 * x);
        // Repeats the top three bits at the bottom so that the full range is reached: 31 becomes
        // 255 and 16 becomes 132, where a plain shift would end at 248.
        auto five = [](unsigned v) { return uint8_t((v << 3) | (v >> 2)); };
        return {five(w & 31), five((w >> 5) & 31), five((w >> 10) & 31), 255};
    }
    case 24:
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
    case 32:
        return {row[4 * x], row[4 * x + 1], row[4 * x + 2], image.hasAlpha ? row[4 * x + 3] : uint8_t(255)};
    default: {
        const unsigned i = IndexAt(row, x, image.bitsPerPixel);
        // An index past the end of the palette gets a default entry and does not read beyond the
        // vector.
        PaletteEntry p = i < image.palette.size() ? image.palette[i] : PaletteEntry{};
        p.reserved = 255;
        return p;
    }
    }
}

namespace {

bool Holds(std::initializer_list<int> holds, int depth) {
    for (int d : holds)
        if (d == depth)
            return true;
    return false;
}

// The depth an image is widened to, or 0 when no held depth keeps it.
int WiderDepth(const Image& image, std::initializer_list<int> holds) {
    if (image.bitsPerPixel < 8 && Holds(holds, 8))
        return 8;
    if (image.bitsPerPixel == 1 && Holds(holds, 4))
        return 4;
    if (image.bitsPerPixel < 24 && Holds(holds, 24))
        return 24;
    if (image.bitsPerPixel == 32 && !image.hasAlpha && Holds(holds, 24))
        return 24;
    if (image.bitsPerPixel < 32 && Holds(holds, 32))
        return 32;
    return 0;
}

// `out` must already be allocated with the same width and height and a depth chosen by WiderDepth.
void Widen(const Image& image, Image& out) {
    const int bits = out.bitsPerPixel;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = out.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            if (bits <= 8) {
                // The index keeps its value and only takes more bits, so the source's palette
                // still fits the widened image.
                SetIndex(row, x, bits, IndexAt(image.Row(y), x, image.bitsPerPixel));
                continue;
            }
            const PaletteEntry p = PixelAt(image, y, x);
            uint8_t* q = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
            q[0] = p.blue, q[1] = p.green, q[2] = p.red;
            // Sources widened to 32 bits have fewer bits themselves and so no alpha to carry over;
            // the fourth byte is set to opaque.
            if (bits == 32)
                q[3] = 255;
        }
    }
}

} // namespace

// `use` ends up pointing at either `image` or `widened`, so both must live as long as it is used.
// Nothing is copied when the format holds the depth already.
ImageResult FitDepth(const Image& image, std::initializer_list<int> holds, bool holdsAlpha, Image& widened,
                     const Image*& use) {
    use = &image;
    // Refuses the image, because going on would drop its alpha silently. It comes before the depth
    // test, since a format may hold 32 bits and still keep no alpha.
    if (image.bitsPerPixel == 32 && image.hasAlpha && !holdsAlpha)
        return Fail(ImageStatus::NotHandled, "the format keeps no alpha");
    if (Holds(holds, image.bitsPerPixel))
        return Success();
    const int depth = WiderDepth(image, holds);
    if (depth == 0)
        return Fail(ImageStatus::NotHandled, "the format holds no depth that keeps this image's colours");
    ImageResult result = Allocate(widened, image.width, image.height, depth);
    if (!result)
        return result;
    // Only indexed depths need the palette; for 24 and 32 bits its colours are written into the
    // pixels.
    if (depth <= 8)
        widened.palette = image.palette;
    // Allocate sets only size, depth and pixels, so the resolution and tags have to be carried
    // over here.
    widened.xDpi = image.xDpi, widened.yDpi = image.yDpi;
    widened.tags = image.tags;
    Widen(image, widened);
    use = &widened;
    return Success();
}

ImageResult SingleImageInfo(SingleImageReader read, const FileAccess& file, ImageInfo& info) {
    Image image;
    // The `true` asks the reader for the header alone; SingleImageDecode passes false for the
    // pixels. Both use one reader, so they agree on the size.
    ImageResult result = read(file, true, image, {});
    if (result) {
        info.pages = 1;
        info.width = image.width, info.height = image.height, info.bitsPerPixel = image.bitsPerPixel;
        info.xDpi = image.xDpi, info.yDpi = image.yDpi;
    }
    return result;
}

ImageResult SingleImageDecode(SingleImageReader read, const char* name, const FileAccess& file, int page,
                              Image& image, const ImageProgress& progress) {
    // The header is read before the page is refused, so a file that cannot be read reports its own
    // failure and not a missing page.
    if (page > 0) {
        ImageInfo info;
        ImageResult result = SingleImageInfo(read, file, info);
        return result ? Fail(ImageStatus::PageNotFound, std::string("a ") + name + " file has one page")
                      : result;
    }
    return read(file, false, image, progress);
}

} // namespace codec

} // namespace plat
