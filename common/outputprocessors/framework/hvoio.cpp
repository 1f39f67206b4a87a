// The output file of an export: a temporary beside the target that takes
// the target's name only when every write, the flush and the close
// succeeded and nobody cancelled; and the reference file written beside it
// at that moment from what the first primitive found in the store.
#include "hvoout.h"

#include <cstring>
#include <new>

// Sets odc->output only after the temporary is open, so the other functions here can take null to
// mean no output. An existing output is overwritten, not freed, so HvoDiscardOutput must run
// before a second open.
bool HvoOpenOutput(HvoOdc* odc) {
    auto* out = new (std::nothrow) HvoOutput;
    std::string error;
    if (out && out->file.Open(odc->com.fileName, error))
        out->stream = out->file.Stream();
    if (!out || !out->stream) {
        delete out;
        HvoReport(odc, HVO_MSG_OPEN_FAILED, HVO_FLAGS_ERROR, "hvoio");
        return false;
    }
    odc->output = out;
    odc->com.stream = out->stream;
    return true;
}

bool HvoWriteBytes(HvoOdc* odc, const void* bytes, size_t length) {
    HvoOutput* out = odc->output;
    if (!out || !out->stream)
        return false;
    // A short write marks the output as failed for good, which makes HvoCloseOutput abandon the
    // file. The byte count grows only by complete writes, and a length of zero succeeds.
    if (length && std::fwrite(bytes, 1, length, out->stream) != length) {
        out->failed = true;
        return false;
    }
    out->bytes += static_cast<int64_t>(length);
    return true;
}

bool HvoWriteText(HvoOdc* odc, const char* text) {
    return HvoWriteBytes(odc, text, std::strlen(text));
}

bool HvoWriteLine(HvoOdc* odc, const char* text) {
    return HvoWriteText(odc, text) && HvoWriteBytes(odc, "\n", 1);
}

int64_t HvoBytesWritten(const HvoOdc* odc) {
    return odc->output ? odc->output->bytes : 0;
}

// Reports at most once per output. The flag is set before the report, so a failing write during
// the report stays quiet.
bool HvoReportWriteFailure(HvoOdc* odc, const char* source) {
    if (!odc->output || odc->output->failureReported)
        return false;
    odc->output->failureReported = true;
    return HvoReport(odc, HVO_MSG_WRITE_FAILED, HVO_FLAGS_ERROR, source);
}

namespace {

void Snapshot(const _HVOCOM& c, HvoReference& r) {
    r = HvoReference{};
    // Set even when the store holds nothing, because closing must still remove reference files
    // left by an earlier export to the same name.
    r.taken = true;
    r.hasProjection = (c.storeFlags & HVO_STORE_PROJECTION) != 0;
    r.hasDatum = (c.storeFlags & HVO_STORE_DATUM) != 0;
    r.hasGeoref = (c.storeFlags & HVO_STORE_GEOREF) != 0;
    if (r.hasProjection)
        r.projection = c.projection;
    if (r.hasDatum) {
        r.datumType = c.datumType;
        r.datum = c.datum;
    }
    if (r.hasGeoref) {
        r.georef = c.georef;
        const int n = c.georef.nPoints;
        if (n > 0) {
            // The control points are copied and the copied pointers redirected to them, so the
            // reference keeps the points as they were at the first primitive. The two vectors must
            // not grow afterwards, or the pointers would dangle.
            r.source.assign(c.georef.pSource, c.georef.pSource + n);
            r.target.assign(c.georef.pTarget, c.georef.pTarget + n);
            r.georef.pSource = r.source.data();
            r.georef.pTarget = r.target.data();
        }
    }
}

bool WriteReference(const HvoOdc* odc) {
    const HvoReference& r = odc->output->reference;
    const std::string& path = odc->output->file.Target();
    // Old reference files go first, so an export without any reference does not leave a stale one
    // beside the new file.
    if (!Geoxform::GeoxformRefFilesDelete(path.c_str()))
        return false;
    if (!r.hasProjection && !r.hasDatum && !r.hasGeoref)
        return true;
    return Geoxform::GeoxformRefFileWriteEx(path.c_str(), r.hasProjection ? &r.projection : nullptr,
                                            r.hasDatum ? r.datumType : Geoxform::DATUM_TYPE_NONE,
                                            r.hasDatum ? &r.datum : nullptr,
                                            r.hasGeoref ? &r.georef : nullptr);
}

void ReportWriteFailure(HvoOdc* odc) {
    HvoReportWriteFailure(odc, "hvoio");
}

} // namespace

// Runs at each primitive but does its work once per pending request. The request is cleared first,
// so a failed copy is not tried again at the next primitive.
void HvoBeginPrimitive(HvoOdc* odc) {
    _HVOCOM& c = odc->com;
    if (!c.referencePending || !odc->output)
        return;
    c.referencePending = 0;
    try {
        Snapshot(c, odc->output->reference);
    } catch (const std::bad_alloc&) {
        // A half-filled reference is dropped; its taken flag is then unset, so closing skips the
        // reference file while the export goes on.
        odc->output->reference = HvoReference{};
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "hvoio");
    }
}

// Keeps the file only if keep is set and no write has failed. The output object stays in place on
// every path until HvoDiscardOutput frees it.
bool HvoCloseOutput(HvoOdc* odc, bool keep) {
    HvoOutput* out = odc->output;
    if (!out)
        return false;
    if (!keep || out->failed) {
        if (out->failed)
            ReportWriteFailure(odc);
        out->file.Abandon();
        return false;
    }
    std::string error;
    // Buffered data may fail to reach the disk only at this point, so writes that all succeeded do
    // not yet prove a complete file.
    if (!out->file.Commit(error)) {
        ReportWriteFailure(odc);
        return false;
    }
    // The reference is written after the commit, so an abandoned export leaves existing reference
    // files alone. If it fails, the result is false although the output already has its target
    // name.
    if (out->reference.taken && !WriteReference(odc)) {
        HvoReport(odc, HVO_MSG_WRITE_FAILED, HVO_FLAGS_ERROR, "hvoio");
        return false;
    }
    return true;
}

// Both pointers are cleared because com.stream refers to the stream of the deleted output. Later
// writes then return false, and a second call does nothing.
void HvoDiscardOutput(HvoOdc* odc) {
    delete odc->output;
    odc->output = nullptr;
    odc->com.stream = nullptr;
}
