#include <platform/storage/Storage.h>

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <new>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

namespace plat {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kMaxNameLength = 31; // the directory entry holds 32 UTF-16 units with the NUL

// Keeps the library holding `address` loaded until the process ends.
void PinLibraryOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return; // linked into the program: never unloaded anyway
    // The handle is never closed: RTLD_NODELETE keeps the library even past it.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// libgsf's own complaints about a damaged document (its CRITICAL and
// WARNING lines) are not written to stderr: the call they come from fails
// with this library's StorageError, which is how its callers hear of it.
void DropGsfMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void RouteGsfMessages() {
    const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                       G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG | G_LOG_FLAG_RECURSION);
    for (const char* domain : {"libgsf", "libgsf:msole"})
        g_log_set_handler(domain, levels, DropGsfMessage, nullptr);
}

// libgsf registers its types with GObject, which keeps them for the life of
// the process. Were libgsf unloaded with the last plug-in that used it (say
// a workbook importer) and loaded again for the next one (the exporter), it
// would register them again and GObject refuses ("cannot register existing
// type"). So the first use pins this library and libgsf for the process,
// and libgsf is initialised once.
void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        PinLibraryOf(reinterpret_cast<const void*>(&HasCompoundSignature));
        PinLibraryOf(reinterpret_cast<const void*>(&gsf_init));
        RouteGsfMessages();
        gsf_init();
    });
}

// Owns one GObject reference.
template <class T> struct GRef {
    T* p = nullptr;
    GRef() = default;
    explicit GRef(T* q) : p(q) {}
    ~GRef() {
        if (p)
            g_object_unref(p);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& o) noexcept : p(o.p) { o.p = nullptr; }
    T* release() {
        T* q = p;
        p = nullptr;
        return q;
    }
};

void DropError(GError* error) {
    if (error)
        g_error_free(error);
}

class GsfStream final : public StorageStream {
public:
    explicit GsfStream(GsfInput* input) : input_(input) {}
    ~GsfStream() override { g_object_unref(input_); }
    uint64_t Size() const override { return static_cast<uint64_t>(gsf_input_size(input_)); }
    uint64_t Position() const override { return static_cast<uint64_t>(gsf_input_tell(input_)); }
    int64_t Read(void* destination, size_t count) override {
        const uint64_t left = Size() - Position();
        const size_t n = count < left ? count : static_cast<size_t>(left);
        if (n == 0)
            return 0;
        if (!gsf_input_read(input_, n, static_cast<guint8*>(destination)))
            return -1;
        return static_cast<int64_t>(n);
    }
    bool Seek(uint64_t offset) override {
        if (offset > Size())
            return false;
        return !gsf_input_seek(input_, static_cast<gsf_off_t>(offset), G_SEEK_SET);
    }

private:
    GsfInput* input_;
};

class GsfDocument final : public CompoundDocument {
public:
    GsfDocument(GsfInfile* root, uint64_t documentSize) : root_(root), documentSize_(documentSize) {}
    ~GsfDocument() override { g_object_unref(root_); }

    bool ReadDirectory() {
        const int n = gsf_infile_num_children(root_);
        for (int i = 0; i < n; ++i) {
            const char* name = gsf_infile_name_by_index(root_, i);
            GRef<GsfInput> child(gsf_infile_child_by_index(root_, i));
            if (!name || !child.p)
                return false;
            StorageEntry entry;
            entry.name = name;
            entry.isStorage = GSF_IS_INFILE(child.p) && gsf_infile_num_children(GSF_INFILE(child.p)) >= 0;
            entry.size = entry.isStorage ? 0 : static_cast<uint64_t>(gsf_input_size(child.p));
            // A stream cannot hold more than the document it lives in.
            if (entry.size > documentSize_)
                return false;
            entries_.push_back(std::move(entry));
        }
        return true;
    }

    const std::vector<StorageEntry>& Entries() const override { return entries_; }

    std::unique_ptr<StorageStream> OpenStream(std::string_view name, StorageError& error) const override {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].isStorage || entries_[i].name != name)
                continue;
            GsfInput* child = gsf_infile_child_by_index(root_, static_cast<int>(i));
            if (!child) {
                error = StorageError::Damaged;
                return nullptr;
            }
            std::unique_ptr<StorageStream> stream(new (std::nothrow) GsfStream(child));
            if (!stream) {
                g_object_unref(child);
                error = StorageError::NoMemory;
                return nullptr;
            }
            error = StorageError::None;
            return stream;
        }
        error = StorageError::NotFound;
        return nullptr;
    }

private:
    GsfInfile* root_;
    uint64_t documentSize_;
    std::vector<StorageEntry> entries_;
};

std::unique_ptr<CompoundDocument> OpenInput(GsfInput* raw, StorageError& error) {
    GRef<GsfInput> input(raw);
    const gsf_off_t size = gsf_input_size(input.p);
    unsigned char head[8];
    if (size < 8 || !gsf_input_read(input.p, 8, head) || std::memcmp(head, kSignature, 8) != 0) {
        error = StorageError::NotCompound;
        return nullptr;
    }
    gsf_input_seek(input.p, 0, G_SEEK_SET);
    GError* gerror = nullptr;
    GsfInfile* root = gsf_infile_msole_new(input.p, &gerror);
    DropError(gerror);
    if (!root) {
        error = StorageError::Damaged;
        return nullptr;
    }
    auto document = std::make_unique<GsfDocument>(root, static_cast<uint64_t>(size));
    if (!document->ReadDirectory()) {
        error = StorageError::Damaged;
        return nullptr;
    }
    error = StorageError::None;
    return document;
}

} // namespace

bool HasCompoundSignature(const void* data, size_t size) {
    return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

std::unique_ptr<CompoundDocument> CompoundDocument::Open(const std::string& path, StorageError& error) {
    InitGsf();
    GError* gerror = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &gerror);
    DropError(gerror);
    if (!input) {
        error = StorageError::CannotOpen;
        return nullptr;
    }
    return OpenInput(input, error);
}

std::unique_ptr<CompoundDocument> CompoundDocument::OpenMemory(const void* data, size_t size,
                                                               StorageError& error) {
    InitGsf();
    if (!data || !HasCompoundSignature(data, size)) {
        error = StorageError::NotCompound;
        return nullptr;
    }
    GsfInput* input =
        gsf_input_memory_new(static_cast<const guint8*>(data), static_cast<gsf_off_t>(size), FALSE);
    if (!input) {
        error = StorageError::NoMemory;
        return nullptr;
    }
    return OpenInput(input, error);
}

struct CompoundWriter::State {
    GsfOutput* memory = nullptr;
    GsfOutfile* root = nullptr;
    GsfOutput* child = nullptr; // the open stream
    bool failed = false;        // a write into the document failed
    bool CloseChild() {
        if (!child)
            return true;
        const bool ok = gsf_output_close(child);
        g_object_unref(child);
        child = nullptr;
        failed = failed || !ok;
        return ok;
    }
    ~State() {
        CloseChild();
        if (root) {
            gsf_output_close(GSF_OUTPUT(root));
            g_object_unref(root);
        }
        if (memory)
            g_object_unref(memory);
    }
};

CompoundWriter::CompoundWriter() = default;
CompoundWriter::~CompoundWriter() = default;

// The document in memory, made at the first stream.
bool CompoundWriter::Ready() {
    if (state_)
        return state_->root != nullptr;
    InitGsf();
    state_ = std::make_unique<State>();
    state_->memory = gsf_output_memory_new();
    if (state_->memory)
        state_->root = gsf_outfile_msole_new(state_->memory);
    state_->failed = state_->root == nullptr;
    return state_->root != nullptr;
}

bool CompoundWriter::OpenStream(std::string_view name) {
    if (finished_ || name.empty() || name.size() > kMaxNameLength)
        return false;
    for (const std::string& used : names_)
        if (used == name)
            return false;
    names_.emplace_back(name);
    if (!Ready())
        return true; // Finish reports it
    state_->CloseChild();
    const std::string terminated(name);
    state_->child = gsf_outfile_new_child(state_->root, terminated.c_str(), FALSE);
    state_->failed = state_->failed || !state_->child;
    return true;
}

bool CompoundWriter::Write(const void* data, size_t size) {
    if (finished_ || names_.empty() || (size && !data))
        return false;
    if (!state_ || !state_->child)
        return true; // the document failed already: Finish reports it
    if (size && !gsf_output_write(state_->child, size, static_cast<const guint8*>(data)))
        state_->failed = true;
    return true;
}

bool CompoundWriter::AddStream(std::string_view name, const void* data, size_t size) {
    if (size && !data)
        return false;
    if (!OpenStream(name))
        return false;
    Write(data, size);
    state_->CloseChild();
    return true;
}

bool CompoundWriter::AddStream(std::string_view name, std::vector<uint8_t>&& data) {
    const std::vector<uint8_t> taken = std::move(data);
    return AddStream(name, taken.data(), taken.size());
}

bool CompoundWriter::Finish(std::vector<uint8_t>& out, StorageError& error) {
    return Finish(
        [&out, &error](const uint8_t* bytes, size_t size) {
            try {
                out.assign(bytes, bytes + size);
            } catch (const std::bad_alloc&) {
                error = StorageError::NoMemory;
                return false;
            }
            return true;
        },
        error);
}

bool CompoundWriter::Finish(const std::function<bool(const uint8_t* bytes, size_t size)>& sink,
                            StorageError& error) {
    const bool ready = Ready();
    finished_ = true;
    bool ok = ready && state_->CloseChild() && !state_->failed;
    if (ready) {
        ok = gsf_output_close(GSF_OUTPUT(state_->root)) && ok;
        g_object_unref(state_->root);
        state_->root = nullptr;
    }
    if (!ok) {
        error = StorageError::NoMemory;
        return false;
    }
    error = StorageError::None;
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(state_->memory));
    const gsf_off_t size = gsf_output_size(state_->memory);
    return sink(bytes, static_cast<size_t>(size));
}

const char* StorageErrorText(StorageError error) {
    switch (error) {
    case StorageError::None:
        return "no error";
    case StorageError::CannotOpen:
        return "the file cannot be opened";
    case StorageError::NotCompound:
        return "not a compound document";
    case StorageError::Damaged:
        return "the compound document is damaged";
    case StorageError::NotFound:
        return "no such stream";
    case StorageError::NoMemory:
        return "out of memory";
    }
    return "unknown error";
}

} // namespace plat
