// Image lists: images of one size kept as colours with a transparency
// flag each, drawn pixel by pixel through SetPixelV (they are small).
// Handles are checked against the lists alive.
#include "ControlKit.h"

#include <platform/gdi/Device.h>

#include <memory>
#include <mutex>
#include <set>

namespace plat {

// Creates, fills, draws and frees image lists whose handle is the pointer to an ImageListObject.
// Creation enters the pointer in one shared set under a lock, destruction takes it out, and the
// other calls look it up there before touching the object. Both ways of adding end in AddFrom,
// which cuts a bitmap into cells and appends one entry to images and one to clear. The two vectors
// share an index and must stay the same length.
struct ImageListObject {
    int cx = 16, cy = 16;
    bool masked = false;
    std::vector<std::vector<COLORREF>> images; // cx * cy colours, rows from the top
    std::vector<std::vector<bool>> clear;      // the transparent pixels
};

namespace {

// Bounds the cell size so that cx * cy, at most 1048576, fits in an int.
constexpr int kMostSide = 1024;
constexpr size_t kMostImages = 65536;

std::mutex& ListsLock() {
    // A static local is built on the first call, so the lock exists whenever a caller needs it.
    static std::mutex lock;
    return lock;
}

std::set<ImageListObject*>& Lists() {
    static std::set<ImageListObject*> lists;
    return lists;
}

// Looks the pointer up without dereferencing it, so a destroyed handle can be tested. It takes the
// lock itself, so a caller must not already hold it.
bool Alive(HIMAGELIST list) {
    std::lock_guard guard(ListsLock());
    return list && Lists().count(list);
}

int AddFrom(HIMAGELIST list, HBITMAP image, const std::vector<COLORREF>* maskPixels,
            const COLORREF* maskColor) {
    std::vector<COLORREF> pixels;
    SurfaceSize size;
    if (!Alive(list) || !ReadBitmap(image, pixels, size) || size.width < list->cx || size.height < list->cy)
        return -1;
    // Cells come from the top row of the bitmap, and leftover pixels are ignored: a width of 70
    // with cells of 16 gives 4 images.
    const int count = size.width / list->cx;
    const int first = int(list->images.size());
    for (int n = 0; n < count && list->images.size() < kMostImages; ++n) {
        std::vector<COLORREF> colours(size_t(list->cx * list->cy));
        std::vector<bool> clear(colours.size(), false);
        for (int y = 0; y < list->cy; ++y)
            for (int x = 0; x < list->cx; ++x) {
                // With cells of 16 in a bitmap 64 wide, pixel (3, 1) of image 2 is read from 64 +
                // 35 = 99 and stored at 16 + 3 = 19.
                const size_t from = size_t(y) * size_t(size.width) + size_t(n * list->cx + x);
                const size_t to = size_t(y * list->cx + x);
                // Dropping the top byte leaves plain RGB, so the comparison with the mask colour
                // below is not upset by it.
                colours[to] = pixels[from] & 0xFFFFFF;
                if (maskColor)
                    clear[to] = colours[to] == (*maskColor & 0xFFFFFF);
                else if (maskPixels && from < maskPixels->size())
                    clear[to] = ((*maskPixels)[from] & 0xFFFFFF) != 0; // white in the mask: see through
            }
        list->images.push_back(std::move(colours));
        list->clear.push_back(std::move(clear));
    }
    return first;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
    if (cx <= 0 || cy <= 0 || cx > kMostSide || cy > kMostSide)
        return nullptr;
    auto list = std::make_unique<ImageListObject>();
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    // The initial count is a hint for reserving memory. The list starts empty whatever it says.
    list->images.reserve(size_t(std::clamp(initial, 0, 256)));
    std::lock_guard guard(ListsLock());
    Lists().insert(list.get());
    return list.release();
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    {
        std::lock_guard guard(ListsLock());
        // Erasing under the lock decides who frees the object: a second call with the same handle
        // finds nothing and returns FALSE.
        if (!list || !Lists().erase(list))
            return FALSE;
    }
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    std::vector<COLORREF> maskPixels;
    SurfaceSize size;
    // A mask that is absent or cannot be read leaves the images fully opaque.
    const bool haveMask = mask && ReadBitmap(mask, maskPixels, size);
    return AddFrom(list, image, haveMask ? &maskPixels : nullptr, nullptr);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    return AddFrom(list, image, nullptr, &mask);
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return Alive(list) ? int(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!Alive(list) || !cx || !cy)
        return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (!Alive(list))
        return FALSE;
    // Index -1 empties the list. Removing a single image moves the later ones down: after removing
    // 2, the old 3 is 2.
    if (index == -1) {
        list->images.clear();
        list->clear.clear();
        return TRUE;
    }
    if (index < 0 || size_t(index) >= list->images.size())
        return FALSE;
    list->images.erase(list->images.begin() + index);
    list->clear.erase(list->clear.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
    if (!Alive(list) || index < 0 || size_t(index) >= list->images.size() || hdc == nullptr)
        return FALSE;
    // Without a mask or ILD_TRANSPARENT, the clear pixels are drawn too, in the colours they were
    // stored with.
    const bool transparent = list->masked || (style & ILD_TRANSPARENT);
    const auto& colours = list->images[size_t(index)];
    const auto& clear = list->clear[size_t(index)];
    for (int row = 0; row < list->cy; ++row)
        for (int col = 0; col < list->cx; ++col) {
            const size_t i = size_t(row * list->cx + col);
            if (!(transparent && clear[i]))
                SetPixelV(hdc, x + col, y + row, colours[i]);
        }
    return TRUE;
}

} // namespace plat
