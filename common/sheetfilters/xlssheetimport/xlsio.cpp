// The BIFF record stream: a plain BIFF file, or the "Workbook" (else "Book")
// stream of a compound document, read one record at a time with the
// CONTINUE records behind it merged into its body.
#include "Xls.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr const char* kIoUnit = "xlsio";
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kSst = 0x00FC;

// The stream behind the window: the run's input for a plain file (or block
// of memory), else the compound document's workbook stream. Reads `count`
// bytes at `offset` and leaves the record position as it was.
int32_t ReadRaw(XlsImportContext* c, int32_t offset, uint8_t* destination, int32_t count) {
    const int32_t position = c->inputPosition;
    int32_t n = -1;
    if (c->accessMode == 0) {
        if (WsiSeekInput(c, offset))
            n = WsiReadBlock(c, destination, count);
    } else if (c->oleStream->Seek(static_cast<uint64_t>(offset))) {
        n = static_cast<int32_t>(c->oleStream->Read(destination, static_cast<size_t>(count)));
    }
    c->inputPosition = position;
    return n;
}

// Records are read through a window of the stream, so a record costs no
// call into the file or the compound document beyond one per window.
int32_t ReadBytes(XlsImportContext* c, void* destination, int32_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    int32_t got = 0;
    while (got < count) {
        const int64_t into = int64_t(c->inputPosition) - c->windowStart;
        if (into < 0 || into >= c->windowFill) {
            if (c->window.empty())
                c->window.resize(kReadWindow);
            const int32_t n = ReadRaw(c, c->inputPosition, c->window.data(), kReadWindow);
            c->windowStart = c->inputPosition;
            c->windowFill = n > 0 ? n : 0;
            if (n < 0)
                return got > 0 ? got : -1;
            if (n == 0)
                return got;
            continue;
        }
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(count - got, c->windowFill - into));
        std::memcpy(out + got, c->window.data() + into, static_cast<size_t>(take));
        got += take;
        c->inputPosition += take;
    }
    return got;
}

bool Fatal(XlsImportContext* c, int line, unsigned id) {
    // While the bytes are only being tried as a plain BIFF stream, a record
    // that does not fit just means they are something else.
    if (c->probing)
        return false;
    WsiReportRunMessage(c, kIoUnit, line, id, -1, WSI_FLAGS_ERROR);
    c->readFailure = static_cast<int32_t>(id);
    return false;
}

XlsOpen OpenCompound(XlsImportContext* c) {
    plat::StorageError error = plat::StorageError::None;
    c->document =
        c->memoryInput
            ? plat::CompoundDocument::OpenMemory(c->memoryData, static_cast<size_t>(c->memorySize), error)
            : plat::CompoundDocument::Open(c->path, error);
    if (!c->document)
        return error == plat::StorageError::CannotOpen ? XlsOpen::CannotOpen : XlsOpen::NotExcel;
    static const struct {
        const char* name;
        int mode;
    } kStreams[] = {{"Workbook", 2}, {"Book", 1}};
    for (const auto& s : kStreams) {
        for (const plat::StorageEntry& e : c->document->Entries()) {
            if (e.isStorage || e.name != s.name)
                continue;
            c->oleStream = c->document->OpenStream(s.name, error);
            if (!c->oleStream || c->oleStream->Size() > static_cast<uint64_t>(INT32_MAX)) {
                c->oleStream.reset();
                c->document.reset();
                return XlsOpen::CannotOpen;
            }
            c->accessMode = s.mode;
            c->inputPosition = 0;
            c->windowStart = c->windowFill = 0;
            c->inputSize = static_cast<int32_t>(c->oleStream->Size());
            return XlsOpen::Ready;
        }
    }
    c->document.reset();
    return XlsOpen::NotExcel;
}

} // namespace

int32_t XlsTell(const XlsImportContext* c) {
    return c->inputPosition;
}

bool XlsSeek(XlsImportContext* c, int32_t offset) {
    if (offset < 0)
        return false;
    // Every stream can be positioned anywhere up to its end; beyond it the
    // stream itself decides (a file can, memory and a compound stream not).
    if (offset > c->inputSize) {
        const bool ok =
            c->accessMode == 0 ? WsiSeekInput(c, offset) : c->oleStream->Seek(static_cast<uint64_t>(offset));
        if (!ok)
            return false;
    }
    c->inputPosition = offset;
    return true;
}

bool XlsReadRecord(XlsImportContext* c) {
    c->recordStart = XlsTell(c);
    uint8_t header[4];
    if (ReadBytes(c, header, 4) != 4)
        return false;
    c->recordNumber = XlsU16(header);
    const uint16_t length = XlsU16(header + 2);
    if (length > kMaxRecordBody)
        return Fatal(c, __LINE__, WSI_MSG_INTERNAL);
    c->record.resize(length);
    c->continueOffsets.clear();
    if (length && ReadBytes(c, c->record.data(), length) != length)
        return false;
    // The CONTINUE records behind it belong to its body.
    for (;;) {
        const int32_t next = XlsTell(c);
        const int32_t got = ReadBytes(c, header, 4);
        if (got != 4 || XlsU16(header) != kContinue) {
            // A stream that ends here ends after this record.
            if (got > 0)
                XlsSeek(c, next);
            return true;
        }
        const uint16_t more = XlsU16(header + 2);
        if (more > kMaxRecordBody)
            return Fatal(c, __LINE__, WSI_MSG_INTERNAL);
        const size_t at = c->record.size();
        if (c->recordNumber == kSst)
            c->continueOffsets.push_back(static_cast<int>(at));
        c->record.resize(at + more);
        if (more && ReadBytes(c, c->record.data() + at, more) != more) {
            c->record.resize(at);
            return true;
        }
    }
}

bool XlsBofTest(XlsImportContext* c) {
    static const struct {
        uint16_t number;
        int version;
    } kOldBofs[] = {{9, kBiff2}, {521, kBiff3}, {1033, kBiff4}};
    if (c->record.size() < 4)
        return false;
    const uint16_t versionWord = XlsU16(c->record.data());
    const uint16_t type = XlsU16(c->record.data() + 2);
    for (const auto& b : kOldBofs) {
        if (c->recordNumber != b.number)
            continue;
        c->substreamType = type;
        if (type != 16)
            return false;
        if (c->biffVersion == 0)
            c->biffVersion = b.version;
        return true;
    }
    if (c->recordNumber != 2057)
        return false;
    c->substreamType = type;
    if (type != 5 && type != 16)
        return false;
    if (c->biffVersion == 0) {
        if (versionWord == 0x0500)
            c->biffVersion = kBiff5;
        else if (versionWord == 0x0600)
            c->biffVersion = kBiff8;
        else
            return false;
    }
    if (type == 5)
        c->globalsOffset = c->recordStart;
    return true;
}

XlsOpen XlsOpenInput(XlsImportContext* c) {
    c->accessMode = 0;
    c->windowStart = c->windowFill = 0;
    if (!WsiOpenInput(c))
        return XlsOpen::CannotOpen;
    c->probing = true;
    const bool plain = XlsReadRecord(c) && XlsBofTest(c);
    c->probing = false;
    if (plain)
        return XlsOpen::Ready;
    WsiCloseInput(c);
    c->readFailure = 0;
    c->biffVersion = 0;
    const XlsOpen opened = OpenCompound(c);
    if (opened != XlsOpen::Ready)
        return opened;
    if (XlsReadRecord(c) && XlsBofTest(c))
        return XlsOpen::Ready;
    XlsCloseInput(c);
    return XlsOpen::NotExcel;
}

void XlsCloseInput(XlsImportContext* c) {
    c->windowStart = c->windowFill = 0;
    if (c->accessMode == 0) {
        WsiCloseInput(c);
        return;
    }
    c->oleStream.reset();
    c->document.reset();
    c->accessMode = 0;
}
