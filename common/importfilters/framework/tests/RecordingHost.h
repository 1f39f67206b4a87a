// A recording import host for the filters' tests: it loads a filter by
// module name through platform/base's loader, handshakes, opens an
// instance and runs imports, keeping a deep copy of every object, every
// status call and every dialog-created call. Behaviour is scripted per
// test: refuse an object, cancel at a progress step, leave slots null.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <hviframework/HviProtocol.h>
#include <platform/base/Library.h>
#include <platform/base/Module.h>
#include <platform/gdi/Metafile.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>

namespace hvitest {

// Stands in for the host program around one filter module. The constructor loads the module,
// shakes hands and opens an instance; the import calls then pass the host itself as the host
// context, so the static callbacks can find it again and append to its lists. The scripting fields
// are read while an import runs, so a test sets them before it starts one. Records pile up from
// import to import until Clear.
struct Recorded {
    HviObject object{}; // pointers inside are not valid after the call
    // x, y pairs. The contours of an area follow one another here and contourCounts tells them
    // apart: counts 4 and 3 mean 14 doubles, the first 8 for the first contour.
    std::vector<double> points;
    std::vector<int32_t> contourCounts;
    std::string text;
    // Zero unless the object was a bitmap with an image. The pixels are not kept, only the sizes
    // that the bitmap reports.
    int bitmapWidth = 0, bitmapHeight = 0, bitmapBits = 0, bitmapBytes = 0;
    // Filled only for a fill of style 8 that brings a pattern of positive size.
    std::vector<uint8_t> pattern;
    bool hadBitmap = false;
    std::vector<uint8_t> metafileBytes;

    HviObjectKind Kind() const { return HviObjectKind(object.kind); }
};

struct StatusCall {
    int16_t stage;
    double fraction;
};

class RecordingHost {
public:
    // The module's bare name ("emfimport"), found beside the libraries.
    explicit RecordingHost(const char* moduleName) {
        // The function's address only serves to find the module that holds it; the function is not
        // called here.
        module_ = plat::LoadModule(
            moduleName, plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
        // A failed step returns with the later members still null. Loaded() is then false and the
        // destructor skips what was never acquired, so tests must check before they import.
        if (module_ == nullptr)
            return;
        info_ = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module_, HVI_INFO_NAME));
        if (info_ == nullptr)
            return;
        // The request flags stay 0, so this handshake asks for no strings.
        HvPluginInfo block{};
        block.hostVersion = HviProtocolVersion;
        if (!info_(&block, &table_))
            return;
        const int16_t version = HviProtocolVersion;
        instance_ = table_.OpenInstance(&version);
    }
    ~RecordingHost() {
        // The instance goes first, because CloseInstance is code inside the module that is freed
        // next.
        if (instance_ != nullptr)
            table_.CloseInstance(instance_);
        if (module_ != nullptr)
            plat::FreeModule(module_);
    }
    // A copy would close the same instance and free the same module twice.
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    bool Loaded() const { return instance_ != nullptr; }
    plat::ModuleHandle Module() const { return module_; }
    HviInfoFunction Info() const { return info_; }
    const HviFunctionTable& Table() const { return table_; }
    HviInstance* Instance() const { return instance_; }
    // The instance, which the caller now closes.
    HviInstance* TakeInstance() {
        HviInstance* instance = instance_;
        // Stops the destructor from closing it again; Loaded() is false from here on.
        instance_ = nullptr;
        return instance;
    }

    // The callbacks each import sends: the filter's defaults, with slot 5
    // and 14 ours unless a test clears them.
    HviFunctionTable Callbacks() const {
        // Built afresh for each import, so a change to nullSlot5 or nullStatus takes effect at the
        // next one.
        HviFunctionTable copy = table_;
        copy.ReceiveObject = nullSlot5 ? nullptr : &RecordingHost::Receive;
        copy.Status = nullStatus ? nullptr : &RecordingHost::OnStatus;
        copy.DialogCreated = &RecordingHost::OnDialogCreated;
        return copy;
    }

    // With the default flags of 3 the objects are delivered; with 1 the input is only tested.
    int32_t ImportFile(const std::string& path, uint16_t flags = 3, const char* options = nullptr) {
        HviFunctionTable callbacks = Callbacks();
        // The request and its callbacks live on this stack frame and are good only until
        // ImportFile returns.
        HviImportRequest request{flags, 0, path.c_str(), &callbacks, this, options};
        return table_.ImportFile(instance_, &request);
    }
    int32_t ImportMemory(const void* data, uint32_t size, uint16_t flags = 3, const char* options = nullptr) {
        HviFunctionTable callbacks = Callbacks();
        HviImportRequest request{flags, 0, "", &callbacks, this, options};
        return table_.ImportMemory(instance_, &request, data, size);
    }
    int32_t ImportMemory(const std::vector<uint8_t>& data, uint16_t flags = 3,
                         const char* options = nullptr) {
        return ImportMemory(data.data(), uint32_t(data.size()), flags, options);
    }

    void Clear() {
        objects.clear();
        statuses.clear();
        dialogsCreated = 0;
    }

    // The objects of one kind.
    std::vector<const Recorded*> OfKind(HviObjectKind kind) const {
        // The pointers lead into objects, so a further import or Clear leaves them dangling.
        std::vector<const Recorded*> out;
        for (const auto& r : objects)
            if (r.Kind() == kind)
                out.push_back(&r);
        return out;
    }

    // Scripting.
    int refuseAt = -1;         // answer 0 to the object of this index
    // Reports are counted from 0 over the host's whole life, and the default of -1 matches none of
    // them.
    int cancelAtProgress = -1; // set the cancel word at this progress report (stage 3 call)
    bool nullSlot5 = false;
    bool nullStatus = false;
    int32_t dialogCreatedAnswer = 1;

    std::vector<Recorded> objects;
    std::vector<StatusCall> statuses;
    int dialogsCreated = 0;
    int progressReports = 0;

private:
    // Copies what the object points to while the filter's call still lasts. The answer is decided
    // after the object is stored, so a refused object is in the list too.
    static int32_t Receive(const HviObject* object, void* hostContext) {
        auto* self = static_cast<RecordingHost*>(hostContext);
        Recorded r;
        r.object = *object;
        const auto kind = HviObjectKind(object->kind);
        // For a curve, count is the number of vertices: 3 vertices copy 6 doubles.
        if (kind == HviObjectKind::Curve && object->points && object->count > 0)
            r.points.assign(object->points, object->points + 2 * object->count);
        // For an area, count is the number of contours, so the number of vertices has to be summed
        // from contourCounts first.
        if (kind == HviObjectKind::Area && object->contourCounts && object->count > 0) {
            r.contourCounts.assign(object->contourCounts, object->contourCounts + object->count);
            size_t total = 0;
            for (int32_t n : r.contourCounts)
                total += size_t(n);
            r.points.assign(object->points, object->points + 2 * total);
        }
        if (kind == HviObjectKind::Text && object->text)
            r.text = object->text;
        if (kind == HviObjectKind::Bitmap && object->bitmap && object->bitmap->HasImage()) {
            HVBitLib::_HVBITMAPINFO info{};
            object->bitmap->GetBitmapInfo(info);
            r.hadBitmap = true;
            r.bitmapWidth = info.nWidth;
            r.bitmapHeight = info.nHeight;
            r.bitmapBits = info.nBitsPerPixel;
        }
        if (kind == HviObjectKind::Metafile && object->metafileHandle) {
            if (object->metafileType == 2) {
                auto handle = static_cast<plat::HENHMETAFILE>(object->metafileHandle);
                // Called with a null buffer the function only returns the size; the second call
                // fills the bytes.
                r.metafileBytes.resize(plat::GetEnhMetaFileBits(handle, 0, nullptr));
                plat::GetEnhMetaFileBits(handle, uint32_t(r.metafileBytes.size()), r.metafileBytes.data());
            } else {
                auto handle = static_cast<plat::HMETAFILE>(object->metafileHandle);
                r.metafileBytes.resize(plat::GetMetaFileBitsEx(handle, 0, nullptr));
                plat::GetMetaFileBitsEx(handle, uint32_t(r.metafileBytes.size()), r.metafileBytes.data());
            }
        }
        if (kind == HviObjectKind::Bitmap && object->bitmap && object->bitmap->HasImage()) {
            HVBitLib::_HVBITMAPINFO info{};
            object->bitmap->GetBitmapInfo(info);
            r.bitmapBytes = info.nImageBytes;
        }
        // Text carries its fill in a bundle of its own.
        const HviFillBundle& fill = kind == HviObjectKind::Text ? object->textFillBundle : object->fillBundle;
        if (fill.style == 8 && fill.pattern && fill.patternSize > 0) {
            const auto* p = static_cast<const uint8_t*>(fill.pattern);
            r.pattern.assign(p, p + fill.patternSize);
        }
        self->objects.push_back(std::move(r));
        const int index = int(self->objects.size()) - 1;
        return index == self->refuseAt ? 0 : 1;
    }

    static int32_t OnStatus(HviImportContext*, void* hostContext, int32_t, HviStatusBlock* status) {
        auto* self = static_cast<RecordingHost*>(hostContext);
        self->statuses.push_back({status->stage, status->fraction});
        if (status->stage == 3) {
            // The filter reads its cancel word from this block, so the request is written into it
            // rather than returned.
            if (self->progressReports == self->cancelAtProgress)
                status->cancel = 1;
            ++self->progressReports;
        }
        return 0;
    }

    static int32_t OnDialogCreated(plat::HWND, HviImportContext*) { return 1; }

    plat::ModuleHandle module_ = nullptr;
    HviInfoFunction info_ = nullptr;
    HviFunctionTable table_{};
    HviInstance* instance_ = nullptr;
};

} // namespace hvitest
