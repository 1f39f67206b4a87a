// Byte layouts of the library's own grid files, encoded and decoded field by
// field (little-endian) so that the files read the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace grd::layout {

// Tagged binary file: every section starts with a four-character tag and the
// int32 length of the data that follows.
inline constexpr size_t kSectionHeadBytes = 8;
inline constexpr size_t kKvrbVersionBytes = 4;
inline constexpr size_t kKvrbGridBytes = 72;
inline constexpr size_t kKvrbFaultIndexBytes = 8;
inline constexpr size_t kKvrbTraceBytes = 8;
inline constexpr size_t kKvrbVertexBytes = 16;
inline constexpr int32_t kKvrbVersion = 1;

struct SectionHead {
    char tag[4];
    int32_t length;
};

struct KvrbGridRecord {
    int32_t rows;
    int32_t cols;
    double xLL; // x of the lower-left node
    double yLL;
    double xSize;
    double ySize;
    double zMin;
    double zMax;
    double rotation;
    double blank;
};

struct KvrbFaultIndex {
    int32_t traces;
    int32_t vertices;
};

struct KvrbTrace {
    int32_t firstVertex;
    int32_t count;
};

void Encode(const SectionHead& head, uint8_t* out);
SectionHead DecodeSectionHead(const uint8_t* in);
bool HasTag(const SectionHead& head, const char* tag);
void Encode(const KvrbGridRecord& record, uint8_t* out);
KvrbGridRecord DecodeKvrbGrid(const uint8_t* in);
void Encode(const KvrbFaultIndex& index, uint8_t* out);
KvrbFaultIndex DecodeKvrbFaultIndex(const uint8_t* in);
void Encode(const KvrbTrace& trace, uint8_t* out);
KvrbTrace DecodeKvrbTrace(const uint8_t* in);

// Version-6 binary file: the tag "KVBB", then this header, then float nodes.
inline constexpr size_t kKvTagBytes = 4;
inline constexpr size_t kKvbbHeaderBytes = 52;

struct KvbbHeader {
    int16_t cols;
    int16_t rows;
    double xMin;
    double xMax;
    double yMin;
    double yMax;
    double zMin;
    double zMax;
};

void Encode(const KvbbHeader& header, uint8_t* out);
KvbbHeader DecodeKvbbHeader(const uint8_t* in);

// Runs of node values.
void EncodeDoubles(const double* values, size_t count, uint8_t* out);
void DecodeDoubles(const uint8_t* in, size_t count, double* values);
float NarrowToFloat(double v);
void EncodeFloats(const double* values, size_t count, uint8_t* out); // narrowed to float
void DecodeFloats(const uint8_t* in, size_t count, double* values);  // widened to double

} // namespace grd::layout
