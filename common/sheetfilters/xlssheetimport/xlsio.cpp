// The BIFF record stream: a plain BIFF file, or the "Workbook" (else "Book")
// stream of a compound document, read one record at a time with the
// CONTINUE records behind it merged into its body.
#include "Xls.h"

#include <climits>
#include <cstring>

namespace {

constexpr const char* kIoUnit = "xlsio";
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kSst = 0x00FC;

int32_t ReadBytes(XlsImportContext* c, void* destination, int32_t count) {
    if (c->accessMode == 0)
        return WsiReadBlock(c, destination, count);
    const int64_t n = c->oleStream->Read(destination, static_cast<size_t>(count));
    if (n < 0)
        return -1;
    c->inputPosition += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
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
    if (c->accessMode == 0)
        return WsiSeekInput(c, offset);
    if (offset < 0 || !c->oleStream->Seek(static_cast<uint64_t>(offset)))
        return false;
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
    if (c->accessMode == 0) {
        WsiCloseInput(c);
        return;
    }
    c->oleStream.reset();
    c->document.reset();
    c->accessMode = 0;
}
