/*
 * Turns device contexts, bitmaps and printed pages into PNG files. The pixels of each source reach
 * SavePixels as a row-by-row array of COLORREF values, which it repacks as RGB bytes for WritePng.
 * A source without usable pixels makes the savers return false with a text in `error`.
 * WritePrintedPagesTo installs a sink that writes one file for each page it is given.
 */
#include <platform/gdi/Capture.h>

#include <platform/imaging/Png.h>

#include <cstdio>
#include <vector>

namespace plat {

namespace {

bool SavePixels(const std::vector<COLORREF>& pixels, int width, int height, const std::string& path,
                std::string& error) {
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels lie row after row: at width 100, (3, 2) is element 203. Widening before the
            // multiplication keeps large images from overflowing int.
            COLORREF c = pixels[size_t(y) * size_t(width) + size_t(x)];
            uint8_t* p = image.At(x, y);
            p[0] = GetRValue(c);
            p[1] = GetGValue(c);
            p[2] = GetBValue(c);
        }
    return WritePng(path, image, error);
}

// Makes a document name usable as one path component: `a/b:c` becomes `a_b_c`. The unsigned cast
// keeps bytes above 127 from counting as control characters where char is signed.
std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) ? '_' : c;
    return out.empty() ? "document" : out;
}

} // namespace

bool SaveDCAsPng(HDC hdc, const std::string& path, std::string& error) {
    std::vector<COLORREF> pixels;
    SurfaceSize size;
    if (!ReadSurface(hdc, pixels, size)) {
        error = "the device context has no pixels";
        return false;
    }
    return SavePixels(pixels, size.width, size.height, path, error);
}

bool SaveBitmapAsPng(HBITMAP bitmap, const std::string& path, std::string& error) {
    std::vector<COLORREF> pixels;
    SurfaceSize size;
    if (!ReadBitmap(bitmap, pixels, size)) {
        error = "not a bitmap";
        return false;
    }
    return SavePixels(pixels, size.width, size.height, path, error);
}

bool SavePageAsPng(const PrintedPage& page, const std::string& path, std::string& error) {
    if (page.width <= 0 || page.height <= 0 ||
        page.pixels.size() != size_t(page.width) * size_t(page.height)) {
        error = "the page has no pixels";
        return false;
    }
    return SavePixels(page.pixels, page.width, page.height, path, error);
}

void WritePrintedPagesTo(const std::string& folder) {
    if (folder.empty()) {
        SetPrintedPageSink(nullptr);
        return;
    }
    // The folder is captured by value because the sink runs after this call has returned.
    SetPrintedPageSink([folder](const PrintedPage& page) {
        std::string path =
            folder + "/" + SafeName(page.document) + "-" + std::to_string(page.number) + ".png";
        std::string error;
        if (!SavePageAsPng(page, path, error))
            std::fprintf(stderr, "printed page not written: %s: %s\n", path.c_str(), error.c_str());
    });
}

} // namespace plat
