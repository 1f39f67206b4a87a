// The image exporter's context: its framework header and drawing box, the
// palette of a palette display, the 24-bit section processor 0 draws into,
// the spatial reference of the first primitive with the georeference files
// it becomes, and the save through the bitmap library.
#include "bmpexport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <geoxform/GeoTIFF.h>
#include <platform/ui/Window.h>
#include <toolbase/FileUtil.h>

// Carries an image export from the request to the saved file, with all state kept in the
// BitmapOdc. The context and the drawing size are set up first, then a palette where the display
// needs one, then the section that receives the drawing. The spatial reference is copied out of
// the context's stored values and ends up as TIFF tags and as separate reference files.
// TakeReference rescales from the initial size to the final one, so both must be known before it
// runs, and it must run before Save, which writes the tags, and before WriteReferences.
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
    // Builds a format string, not a number: the result is "%.16lG".
    std::snprintf(c.numberFormat, sizeof c.numberFormat, "%%.%dlG", 16);
    c.referencePending = 1;
    c.georef.Method = Geoxform::GEOREF_NONE;
    // The request is written to as well. Its commonContext points into o, so it must not be used
    // after o is gone.
    request->cancelCheck = HvoIsCancelled;
    request->commonContext = &c;
    o->odcKind = HVO_ODC_EXPORT;
    o->logicalResolution = request->logicalResolution > 0 ? request->logicalResolution : 1;
    const bool real = (request->controlOptions & HVO_CTL_REAL_BOXES) != 0;
    o->drawingBox = real ? request->logBox
                         : hvs::tagGRECT{double(request->logBoxInt[0]), double(request->logBoxInt[1]),
                                         double(request->logBoxInt[2]), double(request->logBoxInt[3])};
    // The box may run in either direction, hence the absolute value. The resolution was forced
    // above zero, so the division is defined.
    o->widthInches = std::fabs(o->drawingBox.right - o->drawingBox.left) / o->logicalResolution;
    o->heightInches = std::fabs(o->drawingBox.top - o->drawingBox.bottom) / o->logicalResolution;
    // The negated comparison also catches NaN. A flat box becomes one logical unit wide, for
    // example 1/600 inch at a resolution of 600, so later sizes do not start from zero.
    if (!(o->widthInches > 0) || !std::isfinite(o->widthInches))
        o->widthInches = 1.0 / o->logicalResolution;
    if (!(o->heightInches > 0) || !std::isfinite(o->heightInches))
        o->heightInches = 1.0 / o->logicalResolution;
}

// Having no export data counts as success; false comes only from a failed merge of the caller's
// tags. An initial size is taken only when both its sides are positive.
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

// ---- the palette -------------------------------------------------------------

namespace {

// Must equal the cube plus the greys, 6 * 6 * 6 + 20, because the loops in CreateBitPalette fill
// the buffer without checking its end.
constexpr int kPaletteSize = 236;
constexpr int kCubeLevels = 6;
constexpr int kGreys = 20;

// A palette display with at least this palette's entries free beside the reserved ones.
bool PaletteDisplay(plat::HWND owner) {
    plat::HDC dc = plat::GetDC(owner);
    if (!dc)
        return false;
    // A 256-entry palette with 20 reserved entries leaves 236, which is just enough; 235 would not
    // do.
    const bool palette =
        plat::GetDeviceCaps(dc, plat::TECHNOLOGY) == plat::DT_RASDISPLAY &&
        (plat::GetDeviceCaps(dc, plat::RASTERCAPS) & plat::RC_PALETTE) != 0 &&
        plat::GetDeviceCaps(dc, plat::SIZEPALETTE) - plat::GetDeviceCaps(dc, plat::NUMRESERVED) >
            kPaletteSize - 1;
    plat::ReleaseDC(owner, dc);
    return palette;
}

} // namespace

// Returns true without making a palette when the display does not need one, so o->palette has to
// be tested before use, as MakeSection does.
bool CreateBitPalette(BitmapOdc* o) {
    if (!PaletteDisplay(o->com.ownerWindow))
        return true;
    // LOGPALETTE already declares one entry, so only 235 more are added.
    const size_t bytes = sizeof(plat::LOGPALETTE) + (kPaletteSize - 1) * sizeof(plat::PALETTEENTRY);
    std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[bytes]);
    if (!buffer) {
        HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitcom");
        return false;
    }
    auto* log = reinterpret_cast<plat::LOGPALETTE*>(buffer.get());
    log->palVersion = 0x300;
    log->palNumEntries = kPaletteSize;
    // The entries run on past the record's one declared entry.
    auto* e = reinterpret_cast<plat::PALETTEENTRY*>(buffer.get() + offsetof(plat::LOGPALETTE, palPalEntry));
    // A 6 x 6 x 6 colour cube, then twenty greys from black to white.
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b)
                *e++ = {plat::BYTE(51 * r), plat::BYTE(51 * g), plat::BYTE(51 * b), plat::PC_NOCOLLAPSE};
    for (int k = 0; k < kGreys; ++k) {
        // Multiplying before dividing keeps the integer steps even: k = 1 gives 13 and k = 19
        // gives exactly 255.
        const auto grey = plat::BYTE(255 * k / (kGreys - 1));
        *e++ = {grey, grey, grey, plat::PC_NOCOLLAPSE};
    }
    o->palette = plat::CreatePalette(log);
    return o->palette != nullptr;
}

// Needs windowDc for creating the section and bitmapDc for selecting it. The window context is
// given up here whether or not the section was made, so this can run only once per context.
bool MakeSection(BitmapOdc* o) {
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = o->width;
    // A positive height makes the rows run from the bottom up.
    info.bmiHeader.biHeight = o->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = plat::BI_RGB;
    void* bits = nullptr;
    o->dib = plat::CreateDIBSection(o->windowDc, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    o->table0.DeleteODC(o->windowOdc);
    // Both pointers are cleared before the check below, so the failure path leaves no reference to
    // the deleted context either.
    o->windowOdc = nullptr;
    o->windowDc = nullptr;
    if (!o->dib || !o->bitmapDc)
        return false;
    // GDI objects should not be deleted while selected, so the earlier bitmap is kept to be
    // selected back.
    o->previousBitmap = plat::SelectObject(o->bitmapDc, o->dib);
    if (o->palette) {
        plat::SelectPalette(o->bitmapDc, o->palette, plat::FALSE);
        plat::RealizePalette(o->bitmapDc);
    }
    // A new section starts out as zero bytes, which is black; without the fill, places nothing is
    // drawn on would stay black.
    const RECT all{0, 0, o->width, o->height};
    plat::FillRect(o->bitmapDc, &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    return true;
}

// ---- the spatial reference ---------------------------------------------------

void TakeReference(BitmapOdc* o) {
    // Cleared before anything can fail, so the reference counts as dealt with even when it is
    // ignored or memory runs out.
    o->com.referencePending = 0;
    if (o->optionFlags & BIT_IGNORE_REF)
        return;
    const _HVOCOM& c = o->com;
    // Set early and taken back on the failures below; WriteReferences does nothing while it is
    // false.
    o->referenceTaken = true;
    o->hasProjection = (c.storeFlags & HVO_STORE_PROJECTION) != 0;
    o->hasDatum = (c.storeFlags & HVO_STORE_DATUM) != 0;
    o->hasGeoref = (c.storeFlags & HVO_STORE_GEOREF) != 0;
    // These are copied whatever the flags say, so later code must look at hasProjection and
    // hasDatum before using them.
    o->projection = c.projection;
    o->datumType = c.datumType;
    o->datum = c.datum;
    if (o->hasGeoref) {
        // This copies only the pointers to the points, which still lead to the context's arrays
        // until they are replaced below.
        o->georef = c.georef;
        try {
            // A negative point count is treated as zero, which leaves both lists empty.
            const int n = std::max(0, c.georef.nPoints);
            o->source.assign(c.georef.pSource, c.georef.pSource + n);
            o->target.assign(c.georef.pTarget, c.georef.pTarget + n);
        } catch (const std::bad_alloc&) {
            o->referenceTaken = false;
            HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitcom");
            return;
        }
        // Pointing at the copies before the resize keeps RefResize away from the context's own
        // points.
        o->georef.pSource = o->source.data();
        o->georef.pTarget = o->target.data();
        // The georeference was made for the initial size; the image may have another.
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
        // Parts that are absent are passed as null. A failure here is reported but leaves
        // referenceTaken set, so the separate reference files can still be written.
        HVBitmapTagList geotiff;
        if (!Geoxform::GeoxformBuildGeoTIFFTags(
                geotiff, o->hasProjection ? &o->projection : nullptr, o->hasDatum ? o->datumType : 244,
                o->hasDatum ? &o->datum : nullptr, o->hasGeoref ? &o->georef : nullptr) ||
            !o->tags.MergeTagList(geotiff))
            HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitcom");
    }
}

// Succeeds without touching the disk when no reference was taken. Otherwise the old files go
// first, then each format chosen in the options is written, and the first failure ends the work.
bool WriteReferences(BitmapOdc* o) {
    const char* path = o->com.fileName;
    if (!o->referenceTaken)
        return true;
    // Deleting comes before the test for new data, so an image saved without a reference does not
    // keep files that describe an earlier image of the same name.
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
    // This format and the next hold only a georeference, so a projection or datum alone does not
    // produce them.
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

// ---- the save ------------------------------------------------------------------

void NotifyStage(BitmapOdc* o, uint16_t stage, const char* description, uint16_t flags) {
    _HVOCOM& c = o->com;
    // Without a callback the progress record stays as it was and no cancel can be picked up here.
    if (!c.notifyCallback)
        return;
    c.progress.wType = stage;
    c.progress.wFlags = flags;
    // A null description keeps the previous text, as the end notice in Save does.
    if (description)
        c.progress.pszDescription = description;
    HvoProgressBlock block{&c.progress, c.appData, 0};
    c.notifyCallback(&c, HVO_NOTIFY_PROGRESS, &block);
    // The flags apply to this one notice; SaveProgress sends the same record later and would
    // otherwise repeat them.
    c.progress.wFlags = 0;
    if (c.progress.bCancelled)
        c.cancelFlag = 1;
}

namespace {

// Passed to the bitmap library by Save, with the context as user data. The result is 0 once
// cancelFlag is set and 1 otherwise; the flag is read last so that a cancel during the message
// pump or the callback counts at once.
int SaveProgress(void* user, int percent) {
    auto* o = static_cast<BitmapOdc*>(user);
    HvoPumpMessages(o);
    HvoStatusDialogPercent(o, percent);
    _HVOCOM& c = o->com;
    if (c.notifyCallback) {
        c.progress.wType = HVO_PROGRESS_UPDATE;
        // The callback gets a fraction, so 37 percent is sent as 0.37.
        c.progress.dFraction = percent * 0.01;
        HvoProgressBlock block{&c.progress, c.appData, 0};
        c.notifyCallback(&c, HVO_NOTIFY_PROGRESS, &block);
        if (c.progress.bCancelled)
            c.cancelFlag = 1;
    }
    return c.cancelFlag ? 0 : 1;
}

} // namespace

// Returns true only when the library answers 1.
bool Save(BitmapOdc* o) {
    NotifyStage(o, 2, "正在写入文件...", 2);
    HVBitmap image;
    // The context gives up its handle only after this succeeds, so on failure it still holds the
    // section.
    if (image.ChangeFromDDB(o->dib) != 1)
        return false;
    o->dib = nullptr; // the image holds the section now
    // Drawing was done in 24 bits; the requested depth is applied only now, to the finished image.
    if (image.ConvertColorDepth(o->depth, nullptr, 0) != 1)
        return false;
    // The stored quality is used only for JPG with automatic quality off; in the other cases -1 is
    // passed.
    const int quality =
        o->format == HVBitLib::FORMAT_JPG && !(o->optionFlags & BIT_AUTO_QUALITY) ? o->quality : -1;
    image.SetProgressCallback(SaveProgress, o);
    // A cancel during the first notice skips the file altogether and gives 0, the same value that
    // triggers the extra notification below. The end notice is sent either way.
    const int saved = o->com.cancelFlag ? 0 : image.SaveToFile(o->com.fileName, o->format, quality, &o->tags);
    NotifyStage(o, HVO_PROGRESS_END, nullptr, 0);
    if (saved == 0 && o->com.notifyCallback)
        o->com.notifyCallback(&o->com, 1, nullptr);
    return saved == 1;
}
