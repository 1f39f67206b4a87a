// The image exporter: it draws nothing itself. Output processor 0 (the
// screen processor) makes a memory context over a 24-bit DIB section of the
// chosen size and the host draws into it through that processor's slots; a
// few slots of the host's table copy are replaced to keep the status moving,
// answer size queries, collect the spatial metadata and, at the end, save
// the section through the bitmap library with its GeoTIFF keys and write
// the georeference files beside it.
#include <hvoframework/Hvo.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <geoxform/GeoTIFF.h>
#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Input.h>
#include <platform/ui/Window.h>
#include <toolbase/Bitmap.h>
#include <toolbase/BitmapTag.h>
#include <toolbase/FileUtil.h>

namespace {

enum BitOption : uint32_t {
    BIT_AUTO_QUALITY = 0x01,
    BIT_KEEP_ASPECT = 0x02,
    BIT_IGNORE_REF = 0x04,
    BIT_GEOTIFF = 0x08,
    BIT_HVIREF = 0x10,
    BIT_RSF = 0x20,
    BIT_WORLD = 0x40,
};

constexpr uint16_t BIT_MSG_REF_WRITE = 17002;
constexpr uint16_t BIT_MSG_TOO_LARGE = 17003;
constexpr int32_t BIT_CTL_SPATIAL = 0x20;
constexpr int32_t BIT_CTL_EXPORT_DATA = 0x40;

// What the host may pass in the request's processor data.
struct BitmapExportData {
    int32_t flags; // 1: the initial size is given, 2: the georeference may be rescaled
    int32_t initialWidth;
    int32_t initialHeight;
    HVBitmapTagList* tags;
};

struct BitmapOdc : HvoOdcOf<BitmapOdc> {
    double widthInches = 0, heightInches = 0;
    HVOODC windowOdc = nullptr, bitmapOdc = nullptr;
    plat::HDC bitmapDc = nullptr;
    plat::HBITMAP dib = nullptr;
    plat::HGDIOBJ previousBitmap = nullptr;
    plat::ModuleHandle module0 = nullptr;
    HVOINSTANCE instance0 = nullptr;
    HvoFunctionTable table0{};
    int32_t width = 0, height = 0;
    double hdpi = 96, vdpi = 96;
    int32_t initialWidth = 0, initialHeight = 0;
    bool initialGiven = false, rescalable = false;
    int32_t quality = 100;
    int32_t depth = 24;
    HVBitLib::FORMAT_TYPE format = HVBitLib::FORMAT_BMP;
    HVBitmapTagList tags;
    bool referenceTaken = false;
    bool hasProjection = false, hasDatum = false, hasGeoref = false;
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datumType = 0;
    Geoxform::DATUM2WGS84 datum{};
    Geoxform::GEOREF georef{};
    std::vector<Geoxform::GEOREFPOINT> source, target;
};

// The live exports, found by the handle the host holds.
std::vector<BitmapOdc*> g_exports;

BitmapOdc* FindOurs(HVOODC handle) {
    for (BitmapOdc* o : g_exports)
        if (o->bitmapOdc == handle)
            return o;
    plat::MessageBox(nullptr, "BMPEXPORT: ghBITFindOurODC Internal Error!", "BMPEXPORT Error",
                     plat::MB_TASKMODAL | plat::MB_ICONHAND);
    return nullptr;
}

double RoundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

int32_t Pixels(double v) {
    const double r = RoundAway(v);
    return r < 1 ? 1 : r > 2147483647.0 || !std::isfinite(r) ? 2147483647 : static_cast<int32_t>(r);
}

// ---- format, sizes and options -----------------------------------------

struct ExtensionFormat {
    const char* extension;
    int format;
};

// First match wins; the last four rows are never reached.
const ExtensionFormat kExtensions[] = {
    {"TIF", 0},  {"BMP", 1},  {"PCX", 2},  {"TGA", 3},  {"GIF", 4},  {"WPG", 5},  {"WMF", 6},  {"DCX", 11},
    {"JPG", 13}, {"EPS", 14}, {"PCT", 15}, {"CAL", 18}, {"LV", 19},  {"XBM", 20}, {"MAC", 21}, {"GX2", 22},
    {"KFX", 23}, {"ICA", 24}, {"ICO", 25}, {"IFF", 26}, {"CLP", 27}, {"IMG", 28}, {"301", 29}, {"MSP", 30},
    {"CUT", 31}, {"XPM", 35}, {"XWD", 36}, {"RAS", 37}, {"TXT", 38}, {"PCD", 39}, {"PSD", 41}, {"ATT", 34},
    {"PNG", 45}, {"BMP", 40}, {"BMP", 42}, {"BMP", 32}, {"BMP", 33},
};
static_assert(std::size(kExtensions) == 37);

HVBitLib::FORMAT_TYPE FormatOf(const char* extension) {
    for (const ExtensionFormat& e : kExtensions)
        if (strcasecmp(e.extension, extension) == 0)
            return static_cast<HVBitLib::FORMAT_TYPE>(e.format);
    return HVBitLib::FORMAT_BMP;
}

int DefaultDepth(HVBitLib::FORMAT_TYPE format) {
    return HVBitLib::BitsOfDepthMask(HVBitLib::GetDefaultExportColorDepth(format));
}

bool DepthAccepted(HVBitLib::FORMAT_TYPE format, int depth) {
    const unsigned long mask = HVBitLib::GetExportColorDepths(format);
    const unsigned long bit = depth == 1 ? 1 : depth == 4 ? 2 : depth == 8 ? 4 : 8;
    return (mask & bit) != 0;
}

void DefaultSizes(BitmapOdc* o) {
    o->optionFlags = BIT_AUTO_QUALITY | BIT_KEEP_ASPECT | BIT_IGNORE_REF | BIT_GEOTIFF;
    if (o->initialGiven) {
        o->width = o->initialWidth;
        o->height = o->initialHeight;
        o->hdpi = o->width / o->widthInches;
        o->vdpi = o->height / o->heightInches;
    } else {
        plat::HDC screen = plat::GetDC(nullptr);
        o->hdpi = screen ? plat::GetDeviceCaps(screen, plat::LOGPIXELSX) : 96;
        o->vdpi = screen ? plat::GetDeviceCaps(screen, plat::LOGPIXELSY) : 96;
        if (screen)
            plat::ReleaseDC(nullptr, screen);
        o->width = Pixels(o->widthInches * o->hdpi);
        o->height = Pixels(o->heightInches * o->vdpi);
    }
    o->quality = 100;
    o->depth = o->bitmapDc ? plat::GetDeviceCaps(o->bitmapDc, plat::BITSPIXEL) : 24;
    if ((o->com.controlOptions & HVO_CTL_OPTIONS_DIALOG) && (o->com.controlOptions & BIT_CTL_SPATIAL) &&
        o->initialGiven)
        o->optionFlags &= ~BIT_IGNORE_REF;
}

struct FlagKey {
    unsigned keyId;
    uint32_t bit;
    bool defaultOn;
};

// In this processor string 2000 is "ForgetOptions" and 2001 "Defaults".
constexpr unsigned kForgetKey = 2000, kDefaultsKey = 2001;
constexpr unsigned kWidthKey = 2002, kHeightKey = 2003, kQualityKey = 2005, kDepthKey = 2006;
constexpr unsigned kHdpiKey = 2013, kVdpiKey = 2014;
const FlagKey kBitFlags[] = {
    {2004, BIT_AUTO_QUALITY, true}, {2012, BIT_KEEP_ASPECT, true}, {2015, BIT_IGNORE_REF, true},
    {2016, BIT_GEOTIFF, true},      {2017, BIT_HVIREF, false},     {2018, BIT_RSF, false},
    {2019, BIT_WORLD, false},
};

void ReadBitOptions(BitmapOdc* o) {
    o->format = FormatOf(o->com.processorEntry.extension);
    o->depth = DefaultDepth(o->format);
    const bool defaults = HvoReadOptionInt(o, kDefaultsKey, 0) != 0;
    auto given = [&](unsigned key) { return !defaults || HvoOptionGiven(o, key); };
    for (const FlagKey& k : kBitFlags) {
        if (!given(k.keyId))
            continue;
        const bool on = HvoReadOptionInt(o, k.keyId, defaults ? 0 : (k.defaultOn ? 1 : 0)) != 0;
        o->optionFlags = on ? (o->optionFlags | k.bit) : (o->optionFlags & ~k.bit);
    }
    if (given(kWidthKey))
        o->width = HvoReadOptionInt(o, kWidthKey, o->width);
    if (given(kHeightKey))
        o->height = HvoReadOptionInt(o, kHeightKey, o->height);
    if (given(kQualityKey))
        o->quality = HvoReadOptionInt(o, kQualityKey, o->quality);
    if (given(kDepthKey))
        o->depth = HvoReadOptionInt(o, kDepthKey, o->depth);
    if (given(kHdpiKey))
        o->hdpi = HvoReadOptionReal(o, kHdpiKey, o->hdpi);
    if (given(kVdpiKey))
        o->vdpi = HvoReadOptionReal(o, kVdpiKey, o->vdpi);
    if (!DepthAccepted(o->format, o->depth))
        o->depth = DefaultDepth(o->format);
    if (!(o->hdpi > 0) || !std::isfinite(o->hdpi))
        o->hdpi = 96;
    if (!(o->vdpi > 0) || !std::isfinite(o->vdpi))
        o->vdpi = 96;
    const bool w = HvoOptionGiven(o, kWidthKey), h = HvoOptionGiven(o, kHeightKey);
    if (w)
        o->hdpi = o->width / o->widthInches;
    else
        o->width = Pixels(o->hdpi * o->widthInches);
    if (h)
        o->vdpi = o->height / o->heightInches;
    else
        o->height = Pixels(o->vdpi * o->heightInches);
    const bool wide = w || HvoOptionGiven(o, kHdpiKey), high = h || HvoOptionGiven(o, kVdpiKey);
    if (o->optionFlags & BIT_KEEP_ASPECT) {
        if (wide && !high) {
            o->vdpi = o->hdpi;
            o->height = Pixels(o->hdpi * o->heightInches);
        } else if (high && !wide) {
            o->hdpi = o->vdpi;
            o->width = Pixels(o->vdpi * o->widthInches);
        }
    }
    if (!o->initialGiven) {
        o->initialWidth = o->width;
        o->initialHeight = o->height;
    }
    o->quality = std::max(0, std::min(100, o->quality));
}

void StoreBitOptions(BitmapOdc* o) {
    for (const FlagKey& k : kBitFlags)
        HvoWriteProfileFlag(o, k.keyId, (o->optionFlags & k.bit) != 0);
    HvoWriteProfileLong(o, kWidthKey, o->width);
    HvoWriteProfileLong(o, kHeightKey, o->height);
    HvoWriteProfileLong(o, kQualityKey, o->quality);
    HvoWriteProfileLong(o, kDepthKey, o->depth);
    HvoWriteProfileReal(o, kHdpiKey, o->hdpi);
    HvoWriteProfileReal(o, kVdpiKey, o->vdpi);
}

// ---- output processor 0 ----------------------------------------------------

bool LoadProcessor0(BitmapOdc* o, const IMAFNTAB* services, HvoFunctionTable* gdcTable) {
    if (!services->GetOutputProcessorInfo)
        return false;
    HvoProcessorInfo info{};
    info.info.hostVersion = 3;
    if (!services->GetOutputProcessorInfo(0, &info))
        return false;
    char path[512];
    const char* library = info.entry.library;
    if (LocateSharedFile(static_cast<plat::HINSTANCE>(HvoModule()), library, path, sizeof path, 0, 0))
        library = path;
    o->module0 = plat::LoadModule(library, HvoModule());
    if (!o->module0)
        return false;
    auto entry = reinterpret_cast<HvoInfoFunction>(plat::GetProcAddress(o->module0, HVO_INFO_NAME));
    HvPluginInfo handshake{};
    handshake.hostVersion = o->com.instance->version;
    if (!entry || !entry(&handshake, &o->table0) || !o->table0.OpenInstance || !o->table0.CreateWindowODC ||
        !o->table0.CreateBitmapODC || !o->table0.GetAssociatedDC || !o->table0.DeleteODC)
        return false;
    const HvoInstance* inst = o->com.instance;
    HvPluginOpenParams params{inst->version, inst->hostModule,      inst->appName,
                              inst->iniPath, inst->messageCallback, inst->ownerWindow};
    o->instance0 = o->table0.OpenInstance(&params);
    if (!o->instance0)
        return false;
    o->windowOdc = o->table0.CreateWindowODC(o->instance0, nullptr, services, gdcTable);
    if (!o->windowOdc)
        return false;
    o->bitmapOdc = o->table0.CreateBitmapODC(o->instance0, o->windowOdc, services, gdcTable);
    return o->bitmapOdc != nullptr;
}

void Release(BitmapOdc* o) {
    if (o->bitmapDc && o->previousBitmap)
        plat::SelectObject(o->bitmapDc, o->previousBitmap);
    if (o->windowOdc)
        o->table0.DeleteODC(o->windowOdc);
    if (o->bitmapOdc)
        o->table0.DeleteODC(o->bitmapOdc);
    if (o->dib)
        plat::DeleteObject(o->dib);
    if (o->instance0 && o->table0.CloseInstance)
        o->table0.CloseInstance(o->instance0);
    if (o->module0)
        plat::FreeModule(o->module0);
    HvoClearStore(&o->com);
    delete o->clip;
    o->clip = nullptr;
    delete o;
}

// ---- replaced slots -------------------------------------------------------

void Tick(BitmapOdc* o) {
    HvoPumpMessages(o);
    HvoUpdateStatus(o);
}

int32_t BitCaps(HVOODC h, int32_t index) {
    BitmapOdc* o = FindOurs(h);
    if (!o)
        return 0;
    switch (index) {
    case 4:
        return static_cast<int32_t>(RoundAway(o->widthInches * 25.4000508));
    case 6:
        return static_cast<int32_t>(RoundAway(o->heightInches * 25.4000508));
    case 8:
        return o->width;
    case 10:
        return o->height;
    case 88:
        return static_cast<int32_t>(RoundAway(o->width / o->widthInches));
    case 90:
        return static_cast<int32_t>(RoundAway(o->height / o->heightInches));
    case 10004:
        return 0;
    case 10005:
        return 1216;
    default:
        return o->table0.GetOutputCaps ? o->table0.GetOutputCaps(h, index) : 0;
    }
}

int32_t BitMetaData(HVOODC h, int32_t type, const void* record) {
    BitmapOdc* o = FindOurs(h);
    if (!o)
        return 0;
    if (type != HVO_META_PROJECTION && type != HVO_META_DATUM && type != HVO_META_GEOREF)
        return 1;
    return HvoStoreMeta(o, type, record) ? 1 : 0;
}

// The first primitive's spatial reference, written when the image is kept.
void BitBeginPrimitive(HVOODC h) {
    BitmapOdc* o = FindOurs(h);
    if (!o || !o->com.referencePending)
        return;
    o->com.referencePending = 0;
    if (o->optionFlags & BIT_IGNORE_REF)
        return;
    const _HVOCOM& c = o->com;
    o->referenceTaken = true;
    o->hasProjection = (c.storeFlags & HVO_STORE_PROJECTION) != 0;
    o->hasDatum = (c.storeFlags & HVO_STORE_DATUM) != 0;
    o->hasGeoref = (c.storeFlags & HVO_STORE_GEOREF) != 0;
    o->projection = c.projection;
    o->datumType = c.datumType;
    o->datum = c.datum;
    if (o->hasGeoref) {
        o->georef = c.georef;
        try {
            const int n = std::max(0, c.georef.nPoints);
            o->source.assign(c.georef.pSource, c.georef.pSource + n);
            o->target.assign(c.georef.pTarget, c.georef.pTarget + n);
        } catch (const std::bad_alloc&) {
            o->referenceTaken = false;
            HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitcom");
            return;
        }
        o->georef.pSource = o->source.data();
        o->georef.pTarget = o->target.data();
        if ((o->width != o->initialWidth || o->height != o->initialHeight) &&
            !Geoxform::RefResize(&o->georef, o->initialWidth, o->initialHeight, o->width, o->height)) {
            o->referenceTaken = false;
            HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitcom");
            return;
        }
        // RefResize may have moved the points.
        o->source.assign(o->georef.pSource, o->georef.pSource + o->georef.nPoints);
        o->target.assign(o->georef.pTarget, o->georef.pTarget + o->georef.nPoints);
        o->georef.pSource = o->source.data();
        o->georef.pTarget = o->target.data();
    }
    if (o->format == HVBitLib::FORMAT_TIF && (o->optionFlags & BIT_GEOTIFF) &&
        (o->hasProjection || o->hasDatum || o->hasGeoref)) {
        HVBitmapTagList geotiff;
        if (!Geoxform::GeoxformBuildGeoTIFFTags(
                geotiff, o->hasProjection ? &o->projection : nullptr, o->hasDatum ? o->datumType : 244,
                o->hasDatum ? &o->datum : nullptr, o->hasGeoref ? &o->georef : nullptr) ||
            !o->tags.MergeTagList(geotiff))
            HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitcom");
    }
}

bool WriteReferences(BitmapOdc* o) {
    const char* path = o->com.fileName;
    if (!o->referenceTaken)
        return true;
    if (!Geoxform::GeoxformRefFilesDelete(path))
        return false;
    if (!o->hasProjection && !o->hasDatum && !o->hasGeoref)
        return true;
    if ((o->optionFlags & BIT_HVIREF) &&
        !Geoxform::GeoxformRefFileWriteEx(path, o->hasProjection ? &o->projection : nullptr,
                                          o->hasDatum ? o->datumType : 244, o->hasDatum ? &o->datum : nullptr,
                                          o->hasGeoref ? &o->georef : nullptr)) {
        HvoReport(o, HVO_MSG_WRITE_FAILED, HVO_FLAGS_ERROR, "bitcom");
        return false;
    }
    if (o->hasGeoref && (o->optionFlags & BIT_RSF) &&
        !Geoxform::GeoxformWriteBlueMarbleRSF(path, &o->georef)) {
        HvoReport(o, BIT_MSG_REF_WRITE, HVO_FLAGS_ERROR, "bitcom");
        return false;
    }
    if (o->hasGeoref && (o->optionFlags & BIT_WORLD) && !Geoxform::GeoxformWriteESRIWorld(path, &o->georef)) {
        HvoReport(o, BIT_MSG_REF_WRITE, HVO_FLAGS_ERROR, "bitcom");
        return false;
    }
    return true;
}

void NotifyStage(BitmapOdc* o, uint16_t stage, const char* description, uint16_t flags) {
    _HVOCOM& c = o->com;
    if (!c.notifyCallback)
        return;
    c.progress.wType = stage;
    c.progress.wFlags = flags;
    if (description)
        c.progress.pszDescription = description;
    HvoProgressBlock block{&c.progress, c.appData, 0};
    c.notifyCallback(&c, HVO_NOTIFY_PROGRESS, &block);
    c.progress.wFlags = 0;
    if (c.progress.bCancelled)
        c.cancelFlag = 1;
}

int SaveProgress(void* user, int percent) {
    auto* o = static_cast<BitmapOdc*>(user);
    HvoPumpMessages(o);
    _HVOCOM& c = o->com;
    if (c.notifyCallback) {
        c.progress.wType = HVO_PROGRESS_UPDATE;
        c.progress.dFraction = percent * 0.01;
        HvoProgressBlock block{&c.progress, c.appData, 0};
        c.notifyCallback(&c, HVO_NOTIFY_PROGRESS, &block);
        if (c.progress.bCancelled)
            c.cancelFlag = 1;
    }
    return c.cancelFlag ? 0 : 1;
}

bool Save(BitmapOdc* o) {
    NotifyStage(o, 2, "正在写入文件...", 2);
    HVBitmap image;
    if (image.ChangeFromDDB(o->dib) != 1)
        return false;
    o->dib = nullptr; // the image holds the section now
    if (image.ConvertColorDepth(o->depth, nullptr, 0) != 1)
        return false;
    const int quality =
        o->format == HVBitLib::FORMAT_JPG && !(o->optionFlags & BIT_AUTO_QUALITY) ? o->quality : -1;
    image.SetProgressCallback(SaveProgress, o);
    const int saved = o->com.cancelFlag ? 0 : image.SaveToFile(o->com.fileName, o->format, quality, &o->tags);
    NotifyStage(o, HVO_PROGRESS_END, nullptr, 0);
    if (saved == 0 && o->com.notifyCallback)
        o->com.notifyCallback(&o->com, 1, nullptr);
    return saved == 1;
}

int32_t BitDeleteODC(HVOODC h) {
    BitmapOdc* o = FindOurs(h);
    if (!o)
        return 0;
    std::erase(g_exports, o);
    if (o->previousBitmap)
        plat::SelectObject(o->bitmapDc, o->previousBitmap);
    o->previousBitmap = nullptr;
    const bool deleted = o->table0.DeleteODC(o->bitmapOdc) != 0;
    o->bitmapOdc = nullptr;
    bool saved = !o->com.cancelFlag && Save(o);
    if (saved && o->com.cancelFlag) {
        std::remove(o->com.fileName);
        saved = false;
    }
    if (saved && !WriteReferences(o)) {
        std::remove(o->com.fileName);
        saved = false;
    }
    _HVOCOM& c = o->com;
    if ((c.controlOptions & HVO_CTL_DISABLE_OWNER) && c.ownerWindow)
        plat::EnableWindow(c.ownerWindow, plat::TRUE);
    if (c.savedCursor)
        plat::SetCursor(static_cast<plat::HCURSOR>(c.savedCursor));
    Release(o);
    return deleted && saved ? 1 : 0;
}

// Every drawing slot keeps the status moving, then draws through processor 0.
template <auto Slot, class... A>
auto Forward(HVOODC h, A... a) -> decltype((std::declval<HvoFunctionTable>().*Slot)(h, a...)) {
    BitmapOdc* o = FindOurs(h);
    if (!o || !(o->table0.*Slot))
        return 0;
    Tick(o);
    return (o->table0.*Slot)(h, a...);
}

void Replace(HvoFunctionTable& t) {
    t.DeleteODC = BitDeleteODC;
    t.GetOutputCaps = BitCaps;
    t.MetaData = BitMetaData;
    t.BeginPrimitive = BitBeginPrimitive;
    t.Polyline = [](HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
        return Forward<&HvoFunctionTable::Polyline>(h, p, n);
    };
    t.Polygon = [](HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
        return Forward<&HvoFunctionTable::Polygon>(h, p, n);
    };
    t.PolyPolygon = [](HVOODC h, const hvs::tagGPOINT* p, const unsigned* c, int32_t n) {
        return Forward<&HvoFunctionTable::PolyPolygon>(h, p, c, n);
    };
    t.Rectangle = [](HVOODC h, const hvs::tagGRECT* r) {
        return Forward<&HvoFunctionTable::Rectangle>(h, r);
    };
    t.Ellipse = [](HVOODC h, const hvs::tagGRECT* r) { return Forward<&HvoFunctionTable::Ellipse>(h, r); };
    t.RoundRect = [](HVOODC h, const hvs::tagGRECT* r, const hvs::tagGPOINT* c) {
        return Forward<&HvoFunctionTable::RoundRect>(h, r, c);
    };
    t.DrawGlyphBitmap = [](HVOODC h, double x, double y, int32_t w, int32_t hh, const void* a, const void* b,
                           uint32_t c) {
        return Forward<&HvoFunctionTable::DrawGlyphBitmap>(h, x, y, w, hh, a, b, c);
    };
    t.TextOutPositioned = [](HVOODC h, hvs::tagGPOINT p, const double* dx, const double* dy, const char* s,
                             int32_t n, const _IMAFONTINFO* f, double a, double b, int32_t e, uint32_t c) {
        return Forward<&HvoFunctionTable::TextOutPositioned>(h, p, dx, dy, s, n, f, a, b, e, c);
    };
    t.TextOut = [](HVOODC h, hvs::tagGPOINT p, const double* dx, const double* dy, const char* s, int32_t n,
                   const _IMAFONTINFO* f, double a, double b, int32_t e, uint32_t c) {
        return Forward<&HvoFunctionTable::TextOut>(h, p, dx, dy, s, n, f, a, b, e, c);
    };
    t.Pie = [](HVOODC h, const hvs::tagGRECT* r, const hvs::tagGPOINT* a, const hvs::tagGPOINT* b) {
        return Forward<&HvoFunctionTable::Pie>(h, r, a, b);
    };
    t.DrawDIB = [](HVOODC h, const hvs::tagGRECT* r, const IMADIB* d) {
        return Forward<&HvoFunctionTable::DrawDIB>(h, r, d);
    };
    t.DrawHVBitmap = [](HVOODC h, const hvs::tagGRECT* r, IMABITMAP* b) {
        return Forward<&HvoFunctionTable::DrawHVBitmap>(h, r, b);
    };
}

// ---- creation ---------------------------------------------------------------

void InitBitmapCommon(BitmapOdc* o, HvoInstance* inst, const char* file, HvoExportRequest* request) {
    _HVOCOM& c = o->com;
    c.instance = inst;
    c.controlOptions = request->controlOptions;
    c.ownerWindow = request->ownerWindow ? request->ownerWindow : inst->ownerWindow;
    c.fileHandle = -1;
    std::snprintf(c.fileName, sizeof c.fileName, "%s", file);
    c.processorEntry = request->opEntry;
    c.optionString = request->options;
    c.initDialogCallback = request->initDialogCallback;
    c.notifyCallback = request->notifyCallback;
    c.appData = request->appData;
    c.progress.wType = HVO_PROGRESS_START;
    c.progress.wModuleID = inst->moduleId;
    c.progress.wEventID = 2;
    c.progress.hParentWnd = inst->ownerWindow;
    c.progress.pszTitle = "Bitmap";
    c.progress.pszDescription = "";
    c.progress.pInternal = o;
    std::snprintf(c.numberFormat, sizeof c.numberFormat, "%%.%dlG", 16);
    c.referencePending = 1;
    c.georef.Method = Geoxform::GEOREF_NONE;
    request->cancelCheck = HvoIsCancelled;
    request->commonContext = &c;
    o->odcKind = HVO_ODC_EXPORT;
    o->logicalResolution = request->logicalResolution > 0 ? request->logicalResolution : 1;
    const bool real = (request->controlOptions & HVO_CTL_REAL_BOXES) != 0;
    o->drawingBox = real ? request->logBox
                         : hvs::tagGRECT{double(request->logBoxInt[0]), double(request->logBoxInt[1]),
                                         double(request->logBoxInt[2]), double(request->logBoxInt[3])};
    o->widthInches = std::fabs(o->drawingBox.right - o->drawingBox.left) / o->logicalResolution;
    o->heightInches = std::fabs(o->drawingBox.top - o->drawingBox.bottom) / o->logicalResolution;
    if (!(o->widthInches > 0))
        o->widthInches = 1.0 / o->logicalResolution;
    if (!(o->heightInches > 0))
        o->heightInches = 1.0 / o->logicalResolution;
}

bool TakeExportData(BitmapOdc* o, const HvoExportRequest* request) {
    if (!(request->controlOptions & BIT_CTL_EXPORT_DATA) || !request->opData)
        return true;
    const auto* d = static_cast<const BitmapExportData*>(request->opData);
    if ((d->flags & 1) && d->initialWidth > 0 && d->initialHeight > 0) {
        o->initialGiven = true;
        o->initialWidth = d->initialWidth;
        o->initialHeight = d->initialHeight;
    }
    o->rescalable = (d->flags & 2) != 0;
    return !d->tags || o->tags.MergeTagList(*d->tags);
}

bool MakeSection(BitmapOdc* o) {
    plat::HDC windowDc = static_cast<plat::HDC>(o->table0.GetAssociatedDC(o->windowOdc));
    o->bitmapDc = static_cast<plat::HDC>(o->table0.GetAssociatedDC(o->bitmapOdc));
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = o->width;
    info.bmiHeader.biHeight = o->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = plat::BI_RGB;
    void* bits = nullptr;
    o->dib = plat::CreateDIBSection(windowDc, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    o->table0.DeleteODC(o->windowOdc);
    o->windowOdc = nullptr;
    if (!o->dib || !o->bitmapDc)
        return false;
    o->previousBitmap = plat::SelectObject(o->bitmapDc, o->dib);
    const RECT all{0, 0, o->width, o->height};
    plat::FillRect(o->bitmapDc, &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    return true;
}

HVOODC BitCreateExportODC(HVOINSTANCE handle, const char* file, HvoExportRequest* request,
                          const IMAFNTAB* services, HvoFunctionTable* gdcTable) {
    auto* inst = static_cast<HvoInstance*>(handle);
    if (!HvoValidateInstance(inst))
        return nullptr;
    if (!file || !request || !services || !gdcTable || std::strlen(file) >= sizeof(_HVOCOM::fileName)) {
        HvoReportError(inst, "bitinter", __LINE__, HVO_MSG_BAD_INSTANCE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    auto* o = new (std::nothrow) BitmapOdc();
    if (!o) {
        HvoReportError(inst, "bitinter", __LINE__, HVO_MSG_NO_LOCAL_MEMORY, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    InitBitmapCommon(o, inst, file, request);
    o->services = services;
    o->clip = new (std::nothrow) CImaPolygon();
    if (!o->clip || !TakeExportData(o, request) || !LoadProcessor0(o, services, gdcTable)) {
        Release(o);
        HvoReportError(inst, "bitinter", __LINE__, HVO_MSG_CANNOT_CREATE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    *gdcTable = o->table0;
    Replace(*gdcTable);
    o->bitmapDc = static_cast<plat::HDC>(o->table0.GetAssociatedDC(o->bitmapOdc));
    DefaultSizes(o);
    ReadBitOptions(o);
    if (!HvoReadOptionInt(o, kForgetKey, 0))
        StoreBitOptions(o);
    if (o->width > 32767 || o->height > 32767) {
        HvoReport(o, BIT_MSG_TOO_LARGE, HVO_FLAGS_ERROR, "bitinter");
        Release(o);
        return nullptr;
    }
    if (!MakeSection(o)) {
        HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitinter");
        Release(o);
        return nullptr;
    }
    if (o->table0.SetMapMode)
        o->table0.SetMapMode(o->bitmapOdc, 8);
    if (o->table0.SetViewport) {
        POINT origin{0, 0}, extent{o->width - 1, o->height - 1};
        o->table0.SetViewport(o->bitmapOdc, &origin, &extent);
    }
    g_exports.push_back(o);
    NotifyStage(o, HVO_PROGRESS_START, "Creating bitmap...", 2);
    if (request->controlOptions & HVO_CTL_WAIT_CURSOR)
        o->com.savedCursor = plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT));
    if ((request->controlOptions & HVO_CTL_DISABLE_OWNER) && o->com.ownerWindow)
        plat::EnableWindow(o->com.ownerWindow, plat::FALSE);
    return o->bitmapOdc;
}

void FillBitSlots(HvoFunctionTable& t) {
    HvoFunctionTable own{};
    own.OpenInstance = t.OpenInstance;
    own.CloseInstance = t.CloseInstance;
    own.QueryInfo = t.QueryInfo;
    own.CreateExportODC = BitCreateExportODC;
    own.DeleteODC = BitDeleteODC;
    t = own;
}

HvoOdc* NewBitmapOdc() {
    return new (std::nothrow) BitmapOdc();
}

bool UnusedPrepare(HvoOdc*, bool&) {
    return false;
}

const plat::StringEntry kBitStrings[] = {
    {2000, "ForgetOptions"},
    {2001, "Defaults"},
    {2002, "Width"},
    {2003, "Height"},
    {2004, "自动"},
    {2005, "Quality"},
    {2006, "ColorDepth"},
    {2007, "非法值"},
    {2008, "尺寸必须是正整数 >= 1 且 <= 32767！"},
    {2009, "DPI 必须 > 0！"},
    {2010, "品质值必须是一个 <= 100 的正整数！"},
    {2011, "为新的位图尺寸重新计算地质参考参数？\n[警告: 可能会损失一些精度！]"},
    {2012, "KeepAspect"},
    {2013, "HDPI"},
    {2014, "VDPI"},
    {2015, "IgnoreRefInfo"},
    {2016, "SaveRefInfoAsGeoTIFF"},
    {2017, "SaveRefInfoAsHVIREF"},
    {2018, "SaveRefInfoAsBlueMarbleRSF"},
    {2019, "SaveRefInfoAsESRIWorld"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13703, "位图"},
    {13704, "BMPEXPORT"},
    {13705, "TIF"},
    {13707, "Options,BMPEXPORT"},
    {13709, "3.00.52"},
    {17002, "写空间参考文件错误！"},
    {17003, "位图尺寸的宽度和/或高度超过 32767！"},
};

} // namespace

const HvoProcessorDesc g_hvoProcessor{
    125,           1216,
    "3.00.52",     "Bitmap",
    kBitStrings,   std::size(kBitStrings),
    "bitinter",    (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) | (1u << HVO_META_GEOREF),
    nullptr,       NewBitmapOdc,
    UnusedPrepare, nullptr,
    nullptr,       FillBitSlots,
};
