// The record reader: the metafile's records one by one, in place from a
// memory block or one copy at a time from a file, never past the header's
// nBytes.
#include <algorithm>

#include "EmfImport.h"

#include <platform/gdi/Metafile.h>

namespace emf {

namespace {

// The value is put together byte by byte, low byte first, so p needs no alignment and the host's
// byte order does not matter.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// Both open functions start here, and a failed Prepare ends here. The file is forgotten, not
// closed, so closing it stays with the caller. Zeroing header_ matters to Prepare, which may fill
// only its front.
void EmfRecordStream::Close() {
    open_ = false;
    memory_ = nullptr;
    file_ = nullptr;
    current_ = {};
    copy_.clear();
    copy_.shrink_to_fit();
    endRecord_.clear();
    recordsRead_ = 0;
    offset_ = 0;
    at_ = kUnknown;
    size_ = 0;
    std::fill(std::begin(header_), std::end(header_), uint8_t(0));
}

uint32_t EmfRecordStream::RecordCount() const {
    return open_ ? ReadU32(header_ + 52) : 0;
}

bool EmfRecordStream::ReadAt(uint64_t offset, void* out, uint32_t count) {
    if (memory_ != nullptr) {
        if (offset + count > size_)
            return false;
        std::memcpy(out, memory_ + offset, count);
        return true;
    }
    // at_ is the file position relative to start_, so reads in sequence skip the seek. A failed
    // seek or short read sets kUnknown, which makes the next ReadAt seek again.
    if (at_ != offset) {
        at_ = kUnknown;
        if (std::fseek(file_, long(start_ + int64_t(offset)), SEEK_SET) != 0)
            return false;
    }
    if (std::fread(out, 1, count, file_) != count) {
        at_ = kUnknown;
        return false;
    }
    at_ = offset + count;
    return true;
}

// Steps shared by both inputs once size_ is the input's length: the header
// checked, the size cut to nBytes, the end-of-file record copied from the
// four bytes that end at nBytes.
bool EmfRecordStream::Prepare() {
    // Next returns 0 on a closed stream, so the flag has to be set before the header record can be
    // read.
    open_ = true;
    if (Next() != 1) {
        Close();
        return false;
    }
    // A first record shorter than header_ leaves the rest zero from Close, and the signature test
    // below then sees zeros instead of stale bytes.
    const uint32_t n = std::min<uint32_t>(current_.size, sizeof header_);
    std::memcpy(header_, current_.data, n);
    offset_ = 0;
    recordsRead_ = 0;
    current_ = {};
    const uint32_t nBytes = ReadU32(header_ + 48);
    if (ReadU32(header_) != plat::emr::kHeader || ReadU32(header_ + 40) != plat::ENHMETA_SIGNATURE ||
        nBytes > size_ || nBytes < 20) {
        Close();
        return false;
    }
    size_ = nBytes;
    uint8_t last[4];
    if (!ReadAt(nBytes - 4, last, 4)) {
        Close();
        return false;
    }
    // The last four bytes repeat the end record's own size: with nBytes 1000 and a value of 20,
    // the record is copied from offset 980.
    const uint32_t eofSize = ReadU32(last);
    if (eofSize < 20 || eofSize > nBytes) {
        Close();
        return false;
    }
    endRecord_.resize(eofSize);
    if (!ReadAt(nBytes - eofSize, endRecord_.data(), eofSize)) {
        Close();
        return false;
    }
    if (file_ != nullptr && std::fseek(file_, long(start_), SEEK_SET) != 0) {
        Close();
        return false;
    }
    at_ = 0;
    return true;
}

bool EmfRecordStream::OpenFile(std::FILE* file) {
    Close();
    file_ = file;
    start_ = std::ftell(file);
    if (start_ < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file);
    if (end < start_ || std::fseek(file, long(start_), SEEK_SET) != 0)
        return false;
    size_ = uint64_t(end - start_);
    return Prepare();
}

bool EmfRecordStream::OpenMemory(const uint8_t* block, uint32_t size) {
    Close();
    if (block == nullptr)
        return false;
    memory_ = block;
    start_ = 0;
    size_ = size;
    return Prepare();
}

// Gives 1 for a record, 0 at the end or when closed, and -1 for a broken one. From a file,
// current_ points into copy_, so the next call overwrites the record's bytes.
int EmfRecordStream::Next() {
    if (!open_)
        return 0;
    if (offset_ >= size_)
        return 0;
    if (offset_ + 8 > size_)
        return -1;
    uint8_t head[8];
    if (!ReadAt(offset_, head, 8))
        return -1;
    const uint32_t nSize = ReadU32(head + 4);
    if (nSize < 8 || offset_ + nSize > size_) {
        current_ = {};
        return -1;
    }
    if (memory_ != nullptr) {
        current_ = {memory_ + offset_, nSize};
    } else {
        if (copy_.size() < nSize)
            copy_.resize(nSize);
        std::memcpy(copy_.data(), head, 8);
        // ReadAt left the file just past the eight-byte head, so the rest of the record follows
        // without a seek.
        if (nSize > 8 && std::fread(copy_.data() + 8, 1, nSize - 8, file_) != nSize - 8) {
            at_ = kUnknown;
            return -1;
        }
        at_ = offset_ + nSize;
        current_ = {copy_.data(), nSize};
    }
    offset_ += nSize;
    ++recordsRead_;
    return 1;
}

} // namespace emf
