// LZW images through the outside LZW library: its loader, and the bitmap
// library's load and save through it.
#include "BitKit.h"
#include "LzwLibrary.h"
#include "Module.h"

#include <toolbase/CallerInstance.h>
#include <toolbase/FileUtil.h>

#include <platform/base/Library.h>
#include <platform/base/StringTable.h>

#include <atomic>
#include <unistd.h>

namespace toolbase::lzw {

// Finds an outside image library at run time, resolves its functions by name and uses them to read
// one page of an image file into a bitmap handle or to write a handle as GIF. A name's position
// here is its index in the entry table, so the order must agree with whatever reads the table by
// index. Each load or save opens the library, works through the table and unloads it before
// returning. Progress travels back through a status callback whose user pointer is the HVBitLib
// object, and negative library codes are translated before the caller sees them.
const char* const kEntryNames[kEntryCount] = {
    "IMG_decompress_bitmap_fd",
    "IMG_bitmap_info",
    "IMG_delete_bitmap",
    "IMGLOW_get_filetype",
    "IMG_set_statusbar",
    "IMG_scroll_bitmap",
    "IMG_decompress_fax",
    "IMG_get_croprect",
    "IMG_print_bitmap",
    "IMG_display_ddb",
    "IMG_display_ddb_effect",
    "IMG_set_lut",
    "IMGLOW_get_bitmap_header",
    "IMG_print_bitmap_fast",
    "IMG_save_bitmap_fd",
    "IMG_promote_8",
    "IMG_decompress_bitmap_mem",
    "IMG_bayer_color",
    "IMGLOW_decompress_bitmap",
    "IMG_save_bitmap_mem",
    "IMG_decompress_bitmap",
    "IMG_process_bitmap",
    "IMG_bitmap_palette",
    "IMGLOW_save_bitmap",
    "IMG_flip_bitmapx",
    "IMG_resize_bitmap",
    "IMG_flip_bitmapy",
    "IMG_set_croprect",
    "IMG_create_handle",
    "IMG_sharpen_bitmap",
    "IMGLOW_set_rop",
    "IMG_save_clipboard",
    "IMGLOW_save_bitmap_mem",
    "IMGLOW_autocolor",
    "IMG_repaint_scroll",
    "IMGLOW_get_bitmap_name",
    "IMGLOW_set_bitmap_name",
    "IMGLOW_decompress_bitmap_mem",
    "IMG_save_bitmap",
    "IMG_create_handle_ddb",
    "IMGLOW_get_pages",
    "IMGLOW_get_filetype_fd",
    "IMG_set_gamma",
    "IMG_zoom_bitmap",
    "IMG_rotate_bitmap",
    "IMG_diffusion_color",
    "IMG_promote_24",
    "IMG_scan_open_source",
    "IMG_display_bitmap",
    "IMG_color_gray",
    "IMG_popularity_color",
    "IMG_halftone_mono",
    "IMG_diffusion_mono",
    "IMG_bayer_mono",
    "IMGLOW_set_comp_quality",
    "IMG_mediancut_color",
    "IMG_invert_bitmap",
    "IMG_dib_to_ddb",
    "IMG_scan_acquire",
    "IMG_scan_pages",
    "IMG_scan_set_caps",
    "IMG_get_bitmap_palette",
    "IMG_zoom_bitmap_1_to_1",
    "IMG_zoom_bitmap_rect",
    "IMG_delete_bitmap_keep",
    "IMGLOW_get_fileinfo",
    "IMG_create_handle_keep",
    "IMG_merge_bitmap",
    "IMGLOW_set_wipedelay",
    "IMGLOW_set_fileio",
    "IMG_decompress_bitmap_display",
    "IMG_ifl_version",
    "IMG_import_ascii",
    "IMGLOW_set_ascii_attributes",
    "IMGLOW_get_ascii_attributes",
    "IMGLOW_get_ascii_page_width",
    "IMGLOW_set_dithermode",
    "IMGLOW_set_decompsize",
    "IMGLOW_get_palette",
    "IMGLOW_put_palette",
    "IMGLOW_set_decomp_reduction",
    "IMGLOW_set_auto_detect",
    "IMGLOW_unset_auto_detect",
    "IMGLOW_get_auto_detect",
    "IMG_resize_bitmap_interp",
    "IMGLOW_get_filetype_mem",
    "IMG_octree_color",
};

namespace {

// The index of IMG_display_bitmap in kEntryNames, counted from 0; a name inserted ahead of it
// shifts it.
constexpr int kDisplayBitmapEntry = 48;

using DisplayFunc = int (*)(int, void*, void*, void*, int, int);
// DisplayRelay has the library's own signature and so no room for a context; the address it
// forwards to is kept here and replaced by each successful load.
std::atomic<DisplayFunc> g_display{nullptr};

// Paints only when both of the last two arguments are given.
int DisplayRelay(int image, void* dc, void* a, void* b, int x, int y) {
    DisplayFunc f = g_display.load();
    return (x != 0 && y != 0 && f) ? f(image, dc, a, b, x, y) : 0;
}

std::atomic<bool> g_forceRefusal{false};

struct CodeRow {
    int code;
    int result;
};
// Several library codes share one result, so the mapping cannot be reversed: -22 and -20 both give
// -2, and -10, -5 and -4 all give -3. The codes are unique, so the order of rows does not matter.
const CodeRow kLibraryCodes[] = {
    {-22, -2},  {-20, -2},  {-21, -23}, {-18, -21}, {-17, -19}, {-16, -18}, {-15, -17},
    {-14, -16}, {-13, -15}, {-12, -14}, {-11, -13}, {-10, -3},  {-5, -3},   {-4, -3},
    {-9, -11},  {-8, -10},  {-7, -9},   {-6, -8},   {-3, -7},   {-2, -6},   {-1, -5},
};

} // namespace

void ForceLzwRefusal(bool on) {
    g_forceRefusal = on;
}
bool LzwRefusalForced() {
    return g_forceRefusal;
}

int MapLibraryCode(int code) {
    for (const CodeRow& row : kLibraryCodes)
        if (row.code == code)
            return row.result;
    // A negative code without a row, such as -19, becomes the general -1; zero and positive codes
    // become 1, so a caller for whom 0 means success must test for it first.
    return code < 0 ? -1 : 1;
}

// All or nothing: on 1 the table is complete and the caller owns the library, to be released with
// UnloadLibraryTable; on 0 nothing stays loaded and the table must not be used.
int LoadLibraryTable(plat::ModuleHandle module, const Request& request, EntryTable& table,
                     plat::ModuleHandle& library) {
    (void)request;
    char name[256];
    if (plat::LoadString(module, kLibraryNameId, name, sizeof name) == 0)
        return 0;
    char path[256];
    if (!LocateSharedFile(module, name, path, sizeof path, 16601, 16602))
        return 0;
    library = plat::LoadLibrary(path);
    if (library == nullptr)
        return 0;
    for (int i = 0; i < kEntryCount; ++i) {
        table.entries[i] = plat::GetProcAddress(library, kEntryNames[i]);
        // A single missing name refuses the whole library, which is why the callers use table
        // entries without testing them for null.
        if (table.entries[i] == nullptr) {
            plat::FreeLibrary(library);
            library = nullptr;
            return 0;
        }
    }
    // The real address must be saved before the slot is overwritten; in the other order the relay
    // would end up calling itself.
    g_display = reinterpret_cast<DisplayFunc>(table.entries[kDisplayBitmapEntry]);
    table.entries[kDisplayBitmapEntry] = reinterpret_cast<void*>(&DisplayRelay);
    return 1;
}

// Addresses taken from the library are dead after this, so it has to be the last step that
// concerns the table.
void UnloadLibraryTable(plat::ModuleHandle library) {
    if (library != nullptr)
        plat::FreeLibrary(library);
}

namespace {

// The library's file name in toolbase's string table.
const plat::StringEntry kToolbaseStrings[] = {
    {kLibraryNameId, "ACCUISR5.so"},
};

} // namespace

void RegisterStrings(plat::ModuleHandle module) {
    // A function-local static is built once, so only the first call registers the strings and
    // later calls do nothing, whatever module they pass.
    static const plat::StringTableRegistration registration(module, kToolbaseStrings);
}

} // namespace toolbase::lzw

using namespace toolbase;

namespace {

// Counts the library's status calls as progress rows.
int StatusRelay(void* user, int, int total) {
    auto* lib = static_cast<HVBitLib*>(user);
    // Each call counts as one row, whatever the library passes as its second argument; -1 tells
    // the library to stop, 0 to go on.
    return lib->LeadToolsLoadSaveProgFunc(1, total) ? 0 : -1;
}

} // namespace

HVBitLib::RETVAL HVBitLib::LoadLZWFile(int fileHandle, HIMAGE* out, int page) {
    if (out == nullptr || page < 1) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // Cleared before decoding so that a cancellation left from an earlier call is not taken for
    // one of this call.
    m_cancelled = false;
    *out = 0;
    if (HVGetCallerInstancePtr() == nullptr)
        return BL_INTERNAL;
    lzw::EntryTable table{};
    plat::ModuleHandle library = nullptr;
    if (!lzw::LoadLibraryTable(toolbase::LibraryModule(), lzw::Request{3}, table, library))
        return BL_UNKNOWN;
    ::lseek(fileHandle, 0, SEEK_SET);
    const bool relay = m_progress != nullptr;
    if (relay) {
        m_progressTotal = 0;
        table.SetStatusBar()(StatusRelay, this);
    }
    // Pages count from 1 for our callers and from 0 in the library, so page 1 is passed as 0; the
    // check at the top keeps this from going negative.
    const int image = table.DecompressFd()(fileHandle, page - 1);
    if (relay)
        table.SetStatusBar()(nullptr, nullptr);
    // Cleared before the conversion below, which therefore runs without a progress setting; the
    // callback was already removed from the library.
    m_progress = nullptr;
    RETVAL result;
    if (m_cancelled) {
        // A negative image after a cancellation is the expected stop. An image that arrived all
        // the same counts as an internal error and is reported, while a plain cancellation is not.
        result = image < 0 ? BL_CANCELLED : BL_INTERNAL;
        if (result == BL_INTERNAL)
            BL_REPORT(*this, result, nullptr);
    } else if (image < 0) {
        result = static_cast<RETVAL>(lzw::MapLibraryCode(image));
        BL_REPORT(*this, result, nullptr);
    } else {
        // Starts as null so that a library call that fills in nothing is recognised and treated as
        // lack of memory.
        const plat::BITMAPINFOHEADER* dib = nullptr;
        table.BitmapInfo()(image, &dib);
        if (dib == nullptr) {
            result = BL_NO_MEMORY;
            BL_REPORT(*this, result, nullptr);
        } else {
            result = ConvertFromDIB(const_cast<plat::BITMAPINFOHEADER*>(dib), out);
        }
    }
    // The conversion reads the header obtained for this image, so the image may go only after it,
    // and before the library whose code deletes it is unloaded.
    if (image >= 0)
        table.DeleteBitmap()(image);
    lzw::UnloadLibraryTable(library);
    return result;
}

HVBitLib::RETVAL HVBitLib::SaveLZWFile(const char* path, HIMAGE handle, FORMAT_TYPE format) {
    if (path == nullptr || handle == 0) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    if (format != FORMAT_GIF) {
        BL_REPORT(*this, BL_FORMAT_UNSUPPORTED, nullptr);
        return BL_FORMAT_UNSUPPORTED;
    }
    if (HVGetCallerInstancePtr() == nullptr)
        return BL_INTERNAL;
    lzw::EntryTable table{};
    plat::ModuleHandle library = nullptr;
    if (!lzw::LoadLibraryTable(toolbase::LibraryModule(), lzw::Request{3}, table, library))
        return BL_UNKNOWN;
    // Locked only after the library is loaded, so the earlier returns have no lock to undo; if the
    // lock itself fails, only the library is released.
    const plat::BITMAPINFOHEADER* dib = LockBitmap(handle);
    if (dib == nullptr) {
        lzw::UnloadLibraryTable(library);
        return BL_UNKNOWN;
    }
    m_cancelled = false;
    RETVAL result;
    const int image = table.CreateHandle()(dib);
    if (image < 0) {
        result = static_cast<RETVAL>(lzw::MapLibraryCode(image));
    } else {
        const bool relay = m_progress != nullptr;
        if (relay) {
            m_progressTotal = 0;
            table.SetStatusBar()(StatusRelay, this);
        }
        const int saved = table.SaveBitmap()(image, path, 4);
        if (relay)
            table.SetStatusBar()(nullptr, nullptr);
        if (m_cancelled)
            result = saved < 0 ? BL_CANCELLED : BL_INTERNAL;
        else
            result = saved == 0 ? BL_OK : static_cast<RETVAL>(lzw::MapLibraryCode(saved));
        // From here things are released in the reverse order of their making: the image, the
        // bitmap lock, then the library.
        table.DeleteBitmap()(image);
    }
    m_progress = nullptr;
    UnlockBitmap(handle);
    lzw::UnloadLibraryTable(library);
    // One report after the clean-up covers both a failed handle and a failed save; a cancellation
    // is returned without a report.
    if (result != BL_OK && result != BL_CANCELLED)
        BL_REPORT(*this, result, nullptr);
    return result;
}
