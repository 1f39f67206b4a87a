// The Windows-metafile importer's own parts: the run's state with the
// drawing state and object table, and the record handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <hviframework/HviFramework.h>
#include <platform/gdi/MetafileRecords.h>
#include <toolbase/Bitmap.h>

namespace wmf {

inline constexpr uint16_t kModuleId = 121;
inline constexpr const char* kVersion = "5.00.34";
inline constexpr unsigned kKeyBreakApart = 2003;
inline constexpr uint32_t kBreakApart = 0x01;
inline constexpr unsigned kOptionsHelpId = 15899;
inline constexpr uint16_t kNoClipboardMetafile = 15801;

using Bytes = std::vector<uint8_t>;
// Packed DIBs and palette entries are shared by the object table, the
// current state and saved states; the last holder frees them.
using SharedDib = std::shared_ptr<const Bytes>;
using SharedPalette = std::shared_ptr<Bytes>; // 4 bytes an entry: red, green, blue, flags

struct LogFont16 {
    int16_t height = 138, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
            quality = 0, pitchAndFamily = 0;
    char face[32] = "Helv";
};

struct Pen {
    int16_t style = 0, widthX = 0, widthY = 0;
    uint8_t colour[4] = {0, 0, 0, 0}; // red, green, blue, flags
};

struct Brush {
    int16_t style = 0;
    uint8_t colour[4] = {255, 255, 255, 0};
    int16_t hatch = 0;
    SharedDib dib;
};

struct Palette {
    int16_t version = 0x300;
    SharedPalette entries;
    size_t Count() const { return entries ? entries->size() / 4 : 0; }
};

struct DcState {
    int16_t mapMode = 1, backMode = 2, drawMode = 13, stretchMode = 3, fillMode = 1, textAlign = 0;
    int16_t windowOrg[2] = {0, 0};
    int16_t windowExt[2] = {32767, 32767};
    Pen pen;
    Brush brush;
    LogFont16 font;
    Palette palette;
    double region[4] = {0, 32767, 32767, 0};
    uint8_t backColour[4] = {};
    uint8_t textColour[4] = {};
};

enum class ObjectType : int16_t { Pen = 1, Brush = 2, Font = 3, Palette = 4, Region = 5, Bitmap = 6 };

struct Object {
    ObjectType type;
    Pen pen;
    Brush brush;
    LogFont16 font;
    Palette palette;
    double region[4] = {};
};

struct WmfImportContext : HviImportContext {
    uint32_t options = 0;
    uint32_t workingOptions = 0;
    Bytes record; // the parameter bytes of the current record
    bool flipX = false, flipY = false;
    int16_t unitsPerInch = 1000;
    double scaleX = 0, scaleY = 0;
    uint32_t headerOffset = 0, endOffset = 0;
    uint32_t inputBytes = 0; // the input's real length (progress runs over the metafile)
    uint16_t slots = 0;
    uint32_t largestRecord = 0; // words
    DcState state;
    std::vector<DcState> saved;
    std::vector<std::unique_ptr<Object>> table;
    int16_t position[2] = {0, 0};
    HVBitmap* bitmap = nullptr;
    double bounds[4] = {-32768, 32767, 32767, -32768};
};

// The coordinate transform of the window extent's flips.
double TransformX(const WmfImportContext* c, double x);
double TransformY(const WmfImportContext* c, double y);

// The object and drawing records: 1, or the result that ends the pass.
int32_t ObjectRecord(WmfImportContext* c, uint16_t function);
int32_t DrawingRecord(WmfImportContext* c, uint16_t function);

// A message reported with the input's path; its id is the result.
int32_t Fail(WmfImportContext* c, uint16_t id, uint16_t flags = HVI_REPORT_ERROR);

} // namespace wmf
