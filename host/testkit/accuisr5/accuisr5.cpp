// A stand-in for the outside LZW image library, for the bitmap library's
// tests: it exports the library's whole table of entry points, does the six
// that toolbase calls over platform/imaging's GIF codec, and answers the
// rest with "not supported". HV_ACCUISR5_ANSWER=N makes the decompress and
// save calls answer the code N instead, so tests can script failures.
#include <platform/gdi/GdiTypes.h>
#include <platform/imaging/Codec.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

// C linkage keeps the exported names unmangled, so a caller that looks them up by plain name finds
// them. Default visibility exports them even when the module is built with hidden symbols.
#define ACCU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using StatusFunc = int (*)(void* user, int done, int total);

// The lock covers dibs and next. Ids start at 1 and only grow, so a deleted id does not come back,
// and a caller can tell an id from an error by its sign.
struct State {
    std::mutex lock;
    std::map<int, std::vector<uint8_t>> dibs; // packed DIBs by image id
    int next = 1;
    StatusFunc status = nullptr;
    void* user = nullptr;
};

// Built on first use, so an entry point called while other static objects are still being
// constructed finds it ready.
State& TheState() {
    static State state;
    return state;
}

// The variable is read on each call, so a test can switch the failure on and off between calls.
// Unset, "0" and text that does not start with a number all give 0, which means the real work is
// done.
int ScriptedAnswer() {
    const char* text = std::getenv("HV_ACCUISR5_ANSWER");
    return text ? std::atoi(text) : 0;
}

// Reports rows done; -1 from the relay cancels.
bool Report(int rows) {
    State& s = TheState();
    // For 3 rows the relay hears (1, 3), (2, 3) and (3, 3). With no relay set, or with no rows,
    // nothing is called and the work counts as not cancelled.
    for (int i = 1; i <= rows; ++i)
        if (s.status && s.status(s.user, i, rows) < 0)
            return false;
    return true;
}

// Lays the image out as one packed DIB: a 40-byte header, 4 bytes for each palette entry, then the
// pixel rows. At 8 bits with 256 entries the pixels begin at 40 + 1024 = 1064. Above 8 bits a
// palette is left out even if the image carries one.
std::vector<uint8_t> DibOf(const plat::Image& image) {
    const size_t entries = image.bitsPerPixel <= 8 ? image.palette.size() : 0;
    std::vector<uint8_t> dib(40 + 4 * entries + image.bits.size(), 0);
    plat::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = image.width;
    h.biHeight = image.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<plat::WORD>(image.bitsPerPixel);
    // ImageOf needs this count to find where the pixels start after a palette shorter than the bit
    // depth allows.
    h.biClrUsed = static_cast<plat::DWORD>(entries);
    std::memcpy(dib.data(), &h, 40);
    for (size_t i = 0; i < entries; ++i) {
        // DIB colour tables store blue first, then green, red and a zero byte.
        const uint8_t q[4] = {image.palette[i].blue, image.palette[i].green, image.palette[i].red, 0};
        std::memcpy(dib.data() + 40 + 4 * i, q, 4);
    }
    std::memcpy(dib.data() + 40 + 4 * entries, image.bits.data(), image.bits.size());
    return dib;
}

// The reverse of DibOf. The image must come in with an empty palette, because entries are appended
// to it. Top-down bitmaps, which have a negative height, and compressed ones are refused before
// anything past the header is read.
bool ImageOf(const plat::BITMAPINFOHEADER* h, plat::Image& image) {
    if (h->biSize < 40 || h->biWidth <= 0 || h->biHeight <= 0 || h->biCompression != 0)
        return false;
    image.width = h->biWidth;
    image.height = h->biHeight;
    image.bitsPerPixel = h->biBitCount;
    // A biClrUsed of 0 stands for the full palette: 16 entries at 4 bits, 256 at 8 bits.
    const size_t entries =
        h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : size_t(1) << h->biBitCount) : 0;
    // Stepping by biSize instead of 40 lets bitmaps with a longer header through.
    const auto* p = reinterpret_cast<const uint8_t*>(h) + h->biSize;
    for (size_t i = 0; i < entries; ++i)
        image.palette.push_back({p[4 * i], p[4 * i + 1], p[4 * i + 2], 0});
    const uint8_t* bits = p + 4 * entries;
    image.bits.assign(bits, bits + image.Stride() * static_cast<size_t>(image.height));
    return true;
}

} // namespace

// Answers a new positive image id, or a negative code: -3 when the codec cannot read the page, -18
// when the relay cancels.
ACCU_EXPORT int IMG_decompress_bitmap_fd(int fd, int page) {
    if (const int code = ScriptedAnswer())
        return code;
    plat::Image image;
    if (!plat::ReadImage(plat::ImageSource::FromFd(fd), page, image))
        return -3;
    // Runs before the lock is taken, so a relay that calls back into these entry points does not
    // deadlock on the mutex, and before the image is stored, so a cancelled load leaves no id
    // behind.
    if (!Report(image.height))
        return -18;
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.dibs[s.next] = DibOf(image);
    return s.next++;
}

// The pointer handed out leads into the stored bytes, not to a copy, and stays good until
// IMG_delete_bitmap removes this id. Storing further images does not move it, because map nodes
// stay in place. An unknown id sets *dib to null and answers -13.
ACCU_EXPORT int IMG_bitmap_info(int image, const plat::BITMAPINFOHEADER** dib) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.dibs.find(image);
    *dib = it == s.dibs.end() ? nullptr : reinterpret_cast<const plat::BITMAPINFOHEADER*>(it->second.data());
    return *dib ? 0 : -13;
}

// Frees the bytes, which ends the life of a header pointer that IMG_bitmap_info gave out for this
// id. Deleting the same id twice answers -13 the second time.
ACCU_EXPORT int IMG_delete_bitmap(int image) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.dibs.erase(image) ? 0 : -13;
}

// A null relay turns reporting off. The user pointer goes back to the relay unchanged with each
// row.
ACCU_EXPORT int IMG_set_statusbar(StatusFunc relay, void* user) {
    State& s = TheState();
    s.status = relay;
    s.user = user;
    return 0;
}

// Stores a copy, so the caller keeps ownership of its own bitmap. DibOf rebuilds the copy with a
// 40-byte header, whatever header size came in.
ACCU_EXPORT int IMG_create_handle(const plat::BITMAPINFOHEADER* dib) {
    plat::Image image;
    if (dib == nullptr || !ImageOf(dib, image))
        return -4;
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.dibs[s.next] = DibOf(image);
    return s.next++;
}

ACCU_EXPORT int IMG_save_bitmap(int id, const char* path, int type) {
    if (const int code = ScriptedAnswer())
        return code;
    // Type 4 is the one type accepted, and it is written as GIF.
    if (type != 4)
        return -7;
    plat::Image image;
    {
        // The inner block takes the image out and drops the lock before the report and the file
        // write, so the relay may call back in here and the stored bitmap is no longer needed.
        State& s = TheState();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.dibs.find(id);
        if (it == s.dibs.end() ||
            !ImageOf(reinterpret_cast<const plat::BITMAPINFOHEADER*>(it->second.data()), image))
            return -13;
    }
    if (!Report(image.height))
        return -18;
    return plat::WriteImage(plat::ImageSink::ToPath(path), image, plat::ImageFormat::Gif) ? 0 : -9;
}

// The entry points toolbase binds but never calls.
#define ACCU_UNUSED(name)                                                                                    \
    ACCU_EXPORT int name() {                                                                                 \
        return -7;                                                                                           \
    }
// These stubs answer -7, the same code IMG_save_bitmap gives for a type it does not accept.
ACCU_UNUSED(IMGLOW_get_filetype)
ACCU_UNUSED(IMG_scroll_bitmap)
ACCU_UNUSED(IMG_decompress_fax)
ACCU_UNUSED(IMG_get_croprect)
ACCU_UNUSED(IMG_print_bitmap)
ACCU_UNUSED(IMG_display_ddb)
ACCU_UNUSED(IMG_display_ddb_effect)
ACCU_UNUSED(IMG_set_lut)
ACCU_UNUSED(IMGLOW_get_bitmap_header)
ACCU_UNUSED(IMG_print_bitmap_fast)
ACCU_UNUSED(IMG_save_bitmap_fd)
ACCU_UNUSED(IMG_promote_8)
ACCU_UNUSED(IMG_decompress_bitmap_mem)
ACCU_UNUSED(IMG_bayer_color)
ACCU_UNUSED(IMGLOW_decompress_bitmap)
ACCU_UNUSED(IMG_save_bitmap_mem)
ACCU_UNUSED(IMG_decompress_bitmap)
ACCU_UNUSED(IMG_process_bitmap)
ACCU_UNUSED(IMG_bitmap_palette)
ACCU_UNUSED(IMGLOW_save_bitmap)
ACCU_UNUSED(IMG_flip_bitmapx)
ACCU_UNUSED(IMG_resize_bitmap)
ACCU_UNUSED(IMG_flip_bitmapy)
ACCU_UNUSED(IMG_set_croprect)
ACCU_UNUSED(IMG_sharpen_bitmap)
ACCU_UNUSED(IMGLOW_set_rop)
ACCU_UNUSED(IMG_save_clipboard)
ACCU_UNUSED(IMGLOW_save_bitmap_mem)
ACCU_UNUSED(IMGLOW_autocolor)
ACCU_UNUSED(IMG_repaint_scroll)
ACCU_UNUSED(IMGLOW_get_bitmap_name)
ACCU_UNUSED(IMGLOW_set_bitmap_name)
ACCU_UNUSED(IMGLOW_decompress_bitmap_mem)
ACCU_UNUSED(IMG_create_handle_ddb)
ACCU_UNUSED(IMGLOW_get_pages)
ACCU_UNUSED(IMGLOW_get_filetype_fd)
ACCU_UNUSED(IMG_set_gamma)
ACCU_UNUSED(IMG_zoom_bitmap)
ACCU_UNUSED(IMG_rotate_bitmap)
ACCU_UNUSED(IMG_diffusion_color)
ACCU_UNUSED(IMG_promote_24)
ACCU_UNUSED(IMG_scan_open_source)
ACCU_UNUSED(IMG_display_bitmap)
ACCU_UNUSED(IMG_color_gray)
ACCU_UNUSED(IMG_popularity_color)
ACCU_UNUSED(IMG_halftone_mono)
ACCU_UNUSED(IMG_diffusion_mono)
ACCU_UNUSED(IMG_bayer_mono)
ACCU_UNUSED(IMGLOW_set_comp_quality)
ACCU_UNUSED(IMG_mediancut_color)
ACCU_UNUSED(IMG_invert_bitmap)
ACCU_UNUSED(IMG_dib_to_ddb)
ACCU_UNUSED(IMG_scan_acquire)
ACCU_UNUSED(IMG_scan_pages)
ACCU_UNUSED(IMG_scan_set_caps)
ACCU_UNUSED(IMG_get_bitmap_palette)
ACCU_UNUSED(IMG_zoom_bitmap_1_to_1)
ACCU_UNUSED(IMG_zoom_bitmap_rect)
ACCU_UNUSED(IMG_delete_bitmap_keep)
ACCU_UNUSED(IMGLOW_get_fileinfo)
ACCU_UNUSED(IMG_create_handle_keep)
ACCU_UNUSED(IMG_merge_bitmap)
ACCU_UNUSED(IMGLOW_set_wipedelay)
ACCU_UNUSED(IMGLOW_set_fileio)
ACCU_UNUSED(IMG_decompress_bitmap_display)
ACCU_UNUSED(IMG_ifl_version)
ACCU_UNUSED(IMG_import_ascii)
ACCU_UNUSED(IMGLOW_set_ascii_attributes)
ACCU_UNUSED(IMGLOW_get_ascii_attributes)
ACCU_UNUSED(IMGLOW_get_ascii_page_width)
ACCU_UNUSED(IMGLOW_set_dithermode)
ACCU_UNUSED(IMGLOW_set_decompsize)
ACCU_UNUSED(IMGLOW_get_palette)
ACCU_UNUSED(IMGLOW_put_palette)
ACCU_UNUSED(IMGLOW_set_decomp_reduction)
ACCU_UNUSED(IMGLOW_set_auto_detect)
ACCU_UNUSED(IMGLOW_unset_auto_detect)
ACCU_UNUSED(IMGLOW_get_auto_detect)
ACCU_UNUSED(IMG_resize_bitmap_interp)
ACCU_UNUSED(IMGLOW_get_filetype_mem)
ACCU_UNUSED(IMG_octree_color)
