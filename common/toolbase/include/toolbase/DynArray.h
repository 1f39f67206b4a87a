// Dynamic arrays of fixed-size elements, copied in and out as raw bytes.
// Results are 1 for success and 0 for failure unless said otherwise.
#pragma once

#include <cstdint>

#include <toolbase/toolbase_export.h>

inline constexpr uint32_t DA_MAGIC = 0x6144;

struct _DA {
    uint32_t magic; // DA_MAGIC while valid, 0 once destroyed or converted
    uint32_t elementSize;
    uint32_t growBy;
    uint32_t capacity;
    uint32_t count;
    void* data; // C heap, capacity * elementSize bytes
};

TOOLBASE_API _DA* daCreate(unsigned capacity, unsigned growBy, unsigned elementSize);
TOOLBASE_API int daDestroy(_DA* da);
TOOLBASE_API int daAdd(_DA* da, const void* element);
TOOLBASE_API int daRemove(_DA* da, void* out);
TOOLBASE_API int daInsertAt(_DA* da, const void* element, unsigned index);
TOOLBASE_API int daRemoveAt(_DA* da, unsigned index);
TOOLBASE_API int daReplaceAt(_DA* da, const void* element, unsigned index);
TOOLBASE_API unsigned daGetCount(_DA* da);
TOOLBASE_API int daElementAt(_DA* da, void* out, unsigned index);
// Sets the count without touching the buffer; the caller keeps it within
// the capacity.
TOOLBASE_API int daSetCount(_DA* da, unsigned count);
TOOLBASE_API int daResize(_DA* da, unsigned capacity);
TOOLBASE_API void* daGetMem(_DA* da);
TOOLBASE_API _DA* daCopy(_DA* da);
// Ends the array and hands its buffer to the caller, who frees it with free.
TOOLBASE_API void* daDAToStatic(_DA* da);
// Wraps a C-heap buffer of count elements; the array owns it from then on.
TOOLBASE_API _DA* daStaticToDA(void* buffer, unsigned count, unsigned growBy, unsigned elementSize);
