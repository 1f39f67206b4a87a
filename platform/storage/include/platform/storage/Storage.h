// Compound documents: the structured-storage files that hold several named
// streams and storages in one file. A document is read from a path or from
// memory (memory input is read in place, never copied to a file), its root
// entries listed in the order the document's directory gives, and a stream
// opened by its exact name; every stream size is checked against the
// document before a byte of it is read. Documents are written in memory and
// handed back as bytes, so the caller decides where they go (a replacing
// write, or a memory block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <platform_storage/platform_storage_export.h>

namespace plat {

enum class StorageError {
    None,
    CannotOpen,  // the file cannot be opened or read
    NotCompound, // the bytes are not a compound document
    Damaged,     // a compound document whose directory or sizes do not hold
    NotFound,    // no entry of that name (or it is a storage)
    NoMemory,
};

struct StorageEntry {
    std::string name; // UTF-8
    bool isStorage = false;
    uint64_t size = 0; // bytes of a stream; 0 for a storage
};

// The eight-byte signature every compound document starts with.
PLATFORM_STORAGE_API bool HasCompoundSignature(const void* data, size_t size);

// One stream of an open document, read sequentially with seeks.
class PLATFORM_STORAGE_API StorageStream {
public:
    virtual ~StorageStream() = default;
    virtual uint64_t Size() const = 0;
    virtual uint64_t Position() const = 0;
    // Reads up to count bytes; the bytes read, 0 at the end, -1 on a failure.
    virtual int64_t Read(void* destination, size_t count) = 0;
    // False (position unchanged) beyond the end.
    virtual bool Seek(uint64_t offset) = 0;
};

class PLATFORM_STORAGE_API CompoundDocument {
public:
    virtual ~CompoundDocument() = default;

    static std::unique_ptr<CompoundDocument> Open(const std::string& path, StorageError& error);
    // The bytes must outlive the document and its streams.
    static std::unique_ptr<CompoundDocument> OpenMemory(const void* data, size_t size, StorageError& error);

    // The root's entries in directory order.
    virtual const std::vector<StorageEntry>& Entries() const = 0;
    // The stream of that exact name (case counts) in the root.
    virtual std::unique_ptr<StorageStream> OpenStream(std::string_view name, StorageError& error) const = 0;
};

// Builds a document of root streams in memory. Each stream's bytes go into
// the document as they are given, so nothing is held twice.
class PLATFORM_STORAGE_API CompoundWriter {
public:
    CompoundWriter();
    ~CompoundWriter();
    CompoundWriter(const CompoundWriter&) = delete;
    CompoundWriter& operator=(const CompoundWriter&) = delete;

    // Adds a stream with its whole contents; false when the name is empty,
    // longer than 31 characters, already used, or the writer is finished.
    bool AddStream(std::string_view name, const void* data, size_t size);
    // The same, letting the bytes go once they are in the document.
    bool AddStream(std::string_view name, std::vector<uint8_t>&& data);
    // A stream written piece by piece: opened (false as AddStream is), then
    // Write appends to it until the next stream or Finish closes it.
    bool OpenStream(std::string_view name);
    // False without an open stream.
    bool Write(const void* data, size_t size);
    // The whole document; false (out untouched) when it cannot be built.
    bool Finish(std::vector<uint8_t>& out, StorageError& error);
    // The whole document handed to `sink` in place, once, without a copy.
    // False when it cannot be built or the sink answers false (then
    // StorageError::None is left for the sink's own failure).
    bool Finish(const std::function<bool(const uint8_t* bytes, size_t size)>& sink, StorageError& error);

private:
    struct State;
    bool Ready();
    std::unique_ptr<State> state_;
    std::vector<std::string> names_;
    bool finished_ = false;
};

PLATFORM_STORAGE_API const char* StorageErrorText(StorageError error);

} // namespace plat
