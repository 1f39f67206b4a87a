// The ISO 8211 reader on its own: the descriptive record, every data
// record, and every field and subfield of each through the accessors.
#include "FuzzFiles.h"

#include <iso8211/iso8211.h>

#include <cstring>
#include <string>

namespace {

// Writes each input to a temporary file, since the reader opens by path, and walks what it finds
// there. Walk opens the reader, visits the definitions once, then alternates between reading a
// record and visiting it, with the one Iso8211Reader holding the state throughout. The constant
// caps the records read per input, which bounds the time a long file can take.
constexpr int kMaxRecords = 4096;

// Touches every byte an accessor hands out, so that a pointer or length
// past the record shows under the address checker.
volatile unsigned char g_sink;
// A null pointer, or a length of zero or less, reads nothing, so callers pass accessor results on
// unchecked.
void Touch(const char* p, long n) {
    if (p == nullptr)
        return;
    for (long i = 0; i < n; ++i)
        g_sink = static_cast<unsigned char>(g_sink + static_cast<unsigned char>(p[i]));
}

void WalkDefinitions(Iso8211Reader& r) {
    const int n = Iso8211GetFieldDefCount(&r);
    for (int i = 0; i < n; ++i) {
        Iso8211GetFieldDef(&r, i);
        Touch(Iso8211GetFieldDefData(&r, i), Iso8211GetFieldDefLength(&r, i));
        const int m = Iso8211GetSubfieldDefCount(&r, i);
        for (int j = 0; j < m; ++j) {
            Iso8211GetSubfieldDef(&r, i, j);
            const char* format = Iso8211GetSubfieldDefFormat(&r, i, j);
            // No length comes with the format, so strlen also tests that it is terminated.
            if (format != nullptr)
                Touch(format, static_cast<long>(std::strlen(format)));
        }
    }
}

void WalkRecord(Iso8211Reader& r) {
    Iso8211Leader leader;
    Iso8211GetRecordLeader(&r, &leader);
    Touch(Iso8211GetRecordBuffer(&r), Iso8211GetRecordLength(&r));
    const int n = Iso8211GetFieldCount(&r);
    for (int i = 0; i < n; ++i) {
        const Iso8211Field* field = Iso8211GetField(&r, i);
        const char* data = Iso8211GetFieldData(&r, i);
        if (field != nullptr)
            Touch(data, field->length);
        // One past the field's last byte, the limit for copying a subfield; null when either the
        // field or its data is missing, which turns the copy off.
        const char* end = data != nullptr && field != nullptr ? data + field->length : nullptr;
        const int m = Iso8211GetSubfieldCount(&r, i);
        for (int j = 0; j < m; ++j) {
            Iso8211GetSubfield(&r, i, j);
            Iso8211GetSubfieldFormat(&r, i, j);
            const char* value = Iso8211GetSubfieldData(&r, i, j);
            Touch(value, Iso8211GetSubfieldLength(&r, i, j));
            if (value != nullptr && end != nullptr) {
                char text[64];
                Iso8211CopySubfield(value, end, text, sizeof text);
            }
        }
        // Looks up a name the record itself holds; m > 0 is needed because index 0 is asked for.
        if (field != nullptr && m > 0) {
            const Iso8211Subfield* first = Iso8211GetSubfield(&r, i, 0);
            int fi = 0, si = 0;
            if (first != nullptr)
                Iso8211FindSubfield(&r, field->tag, first->name, &fi, &si);
        }
    }
    // This look-up uses a fixed tag and name, so it runs even for a record with no fields.
    int fi = 0, si = 0;
    Iso8211FindSubfield(&r, "CVLS", "*ELEVATION", &fi, &si);
}

void Walk(const std::string& path) {
    Iso8211Reader r{};
    // A path as long as the array would leave no room for its NUL, which the copy below includes.
    if (path.size() >= sizeof r.path)
        return;
    std::memcpy(r.path, path.c_str(), path.size() + 1);
    if (Iso8211Open(&r) == ISO8211_OK) {
        Iso8211GetFileSize(&r);
        WalkDefinitions(r);
        // The count is tested before the read, so record 4097 is never fetched.
        for (int k = 0; k < kMaxRecords && Iso8211ReadRecord(&r) == ISO8211_OK; ++k) {
            Iso8211GetFilePos(&r);
            WalkRecord(r);
        }
    }
    // Reached after a failed open as well as after a full walk.
    Iso8211Close(&r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TempFolder folder;
    const std::string path = folder.Write({"input.ddf", {reinterpret_cast<const char*>(data), size}});
    Walk(path);
    return 0;
}
