// Dynamic arrays: a small record on the heap and an element buffer that
// grows by the array's grow-by count.
#include <toolbase/DynArray.h>

#include <platform/base/Assert.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char* kSource = "dynarray";

// Records with a wrong magic are caller errors: the check is reported, and
// when the user goes on, the operation is refused instead of working on
// whatever memory the pointer names.
#define DA_CHECK_MAGIC(da) PLAT_CHECK((da) != nullptr && (da)->magic == DA_MAGIC, kSource)
#define DA_CHECK_SIZE(size) PLAT_CHECK((size) != 0, kSource)

char* At(_DA* da, unsigned index) {
    return static_cast<char*>(da->data) + size_t(index) * da->elementSize;
}

// Resizes the buffer to exactly `capacity` elements; the array is unchanged
// on failure. A capacity of 0 leaves no buffer at all.
bool ResizeBuffer(_DA* da, size_t capacity) {
    if (capacity > UINT32_MAX)
        return false;
    if (capacity == 0) {
        std::free(da->data);
        da->data = nullptr;
    } else {
        void* grown = std::realloc(da->data, capacity * da->elementSize);
        if (grown == nullptr)
            return false;
        da->data = grown;
    }
    da->capacity = static_cast<uint32_t>(capacity);
    if (da->count > da->capacity)
        da->count = da->capacity;
    return true;
}

// Makes room for one more element. A grow-by of 0 still grows by one, so a
// full array never writes past its buffer.
bool GrowForOne(_DA* da) {
    if (da->count < da->capacity)
        return true;
    size_t step = da->growBy == 0 ? 1 : da->growBy;
    return ResizeBuffer(da, size_t(da->count) + step);
}

_DA* NewRecord(unsigned growBy, unsigned elementSize) {
    _DA* da = new (std::nothrow) _DA{};
    if (da != nullptr) {
        da->magic = DA_MAGIC;
        da->elementSize = elementSize;
        da->growBy = growBy;
    }
    return da;
}

void FreeRecord(_DA* da) {
    da->magic = 0;
    delete da;
}

} // namespace

_DA* daCreate(unsigned capacity, unsigned growBy, unsigned elementSize) {
    if (!DA_CHECK_SIZE(elementSize))
        return nullptr;
    _DA* da = NewRecord(growBy, elementSize);
    if (da == nullptr)
        return nullptr;
    if (!ResizeBuffer(da, capacity)) {
        FreeRecord(da);
        return nullptr;
    }
    return da;
}

int daDestroy(_DA* da) {
    if (!DA_CHECK_MAGIC(da))
        return 1;
    std::free(da->data);
    FreeRecord(da);
    return 1;
}

int daAdd(_DA* da, const void* element) {
    if (!DA_CHECK_MAGIC(da))
        return 0;
    if (!GrowForOne(da))
        return 0;
    std::memcpy(At(da, da->count), element, da->elementSize);
    ++da->count;
    return 1;
}

int daRemove(_DA* da, void* out) {
    if (da->count == 0)
        return 0;
    --da->count;
    if (out != nullptr)
        std::memcpy(out, At(da, da->count), da->elementSize);
    return 1;
}

int daInsertAt(_DA* da, const void* element, unsigned index) {
    if (index > da->count || !GrowForOne(da))
        return 0;
    std::memmove(At(da, index + 1), At(da, index), size_t(da->count - index) * da->elementSize);
    std::memcpy(At(da, index), element, da->elementSize);
    ++da->count;
    return 1;
}

int daRemoveAt(_DA* da, unsigned index) {
    if (index >= da->count)
        return 0;
    std::memmove(At(da, index), At(da, index + 1), size_t(da->count - index - 1) * da->elementSize);
    --da->count;
    return 1;
}

int daReplaceAt(_DA* da, const void* element, unsigned index) {
    if (index >= da->count)
        return 0;
    std::memcpy(At(da, index), element, da->elementSize);
    return 1;
}

unsigned daGetCount(_DA* da) {
    return da->count;
}

int daElementAt(_DA* da, void* out, unsigned index) {
    if (index >= da->count)
        return 0;
    std::memcpy(out, At(da, index), da->elementSize);
    return 1;
}

int daSetCount(_DA* da, unsigned count) {
    da->count = count;
    return 1;
}

int daResize(_DA* da, unsigned capacity) {
    return ResizeBuffer(da, capacity) ? 1 : 0;
}

void* daGetMem(_DA* da) {
    return da->data;
}

_DA* daCopy(_DA* da) {
    if (!DA_CHECK_MAGIC(da))
        return nullptr;
    _DA* copy = daCreate(da->capacity, da->growBy, da->elementSize);
    if (copy == nullptr)
        return nullptr;
    if (da->count != 0)
        std::memcpy(copy->data, da->data, size_t(da->count) * da->elementSize);
    copy->count = da->count;
    return copy;
}

void* daDAToStatic(_DA* da) {
    if (!DA_CHECK_MAGIC(da))
        return nullptr;
    void* buffer = da->data;
    FreeRecord(da);
    return buffer;
}

_DA* daStaticToDA(void* buffer, unsigned count, unsigned growBy, unsigned elementSize) {
    if (!DA_CHECK_SIZE(elementSize))
        return nullptr;
    _DA* da = NewRecord(growBy, elementSize);
    if (da == nullptr)
        return nullptr;
    da->data = buffer;
    da->capacity = count;
    da->count = count;
    return da;
}
