// The bitmap library's operations that change an image in place: resizing,
// cropping, colour depth and palettes with dithering, grey scale; and the
// frame they share (argument checks, the handle's lock, the refusal of
// shared images, progress and cancel, the report of a failure).
#include "BitKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace toolbase::bitkit {

namespace {

// A pixel's colour channels, for every depth.
struct Bgra {
    // Channels are plain ints, so callers can subtract, weight and sum them without wrapping at 0
    // or 255.
    int b, g, r, a;
};

// Decodes one pixel in place from the start of its row. Neither x nor the row is checked, so the
// caller must keep x within the image's width.
Bgra PixelOf(const plat::Image& image, const uint8_t* row, int32_t x) {
    switch (image.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        const int bits = image.bitsPerPixel;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 5 is the low
        // half of byte 2; at 1 bit, x = 10 is bit 5 of byte 1.
        const unsigned i = bits == 8   ? row[x]
                           : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                                       : (row[x >> 3] >> (7 - (x & 7))) & 1u;
        // A palette may hold fewer entries than the depth can index, so an index past its end
        // reads as opaque black instead of running off the vector.
        if (i >= image.palette.size())
            return {0, 0, 0, 255};
        const plat::PaletteEntry& e = image.palette[i];
        return {e.blue, e.green, e.red, 255};
    }
    case 16: {
        // Two bytes, low one first, hold five bits each of blue, green and red from the bottom up;
        // the top bit is ignored.
        const unsigned w = row[2 * x] | row[2 * x + 1] << 8;
        // Repeating the top three bits at the bottom stretches 0..31 over the full 0..255: 31
        // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
        const auto c = [](unsigned v) { return int((v << 3) | (v >> 2)); };
        return {c(w & 31), c((w >> 5) & 31), c((w >> 10) & 31), 255};
    }
    case 24: {
        const uint8_t* p = row + 3 * static_cast<size_t>(x);
        return {p[0], p[1], p[2], 255};
    }
    // Any other depth is read as four bytes a pixel, and this is the one case that takes alpha
    // from the data.
    default: {
        const uint8_t* p = row + 4 * static_cast<size_t>(x);
        return {p[0], p[1], p[2], p[3]};
    }
    }
}

// Writes one palette index in the bit order that PixelOf reads. Below 8 bits it rewrites a byte
// shared with neighbouring pixels, so it must keep their bits.
void SetIndexAt(uint8_t* row, int32_t x, int bits, unsigned value) {
    switch (bits) {
    case 1:
        // For x = 10 the mask 0x80 >> 2 clears bit 5 of byte 1, and the value's low bit is shifted
        // left by 5 into the gap.
        row[x >> 3] = uint8_t((row[x >> 3] & ~(0x80u >> (x & 7))) | ((value & 1u) << (7 - (x & 7))));
        break;
    case 4:
        // An odd x owns the low half of the byte and an even x the high half; the other half is
        // masked and put back.
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0u) | (value & 15u));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0Fu) | ((value & 15u) << 4));
        break;
    default:
        row[x] = uint8_t(value);
    }
}

// Halves round away from zero, so 127.5 gives 128. The limits are tested before rounding, so large
// values never reach the conversion to int.
int Clamp255(double v) {
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(std::lround(v));
}

// A new image of the same kind (depth, palette, resolution) and a new size,
// its bits zeroed; a kit code.
int Blank(const plat::Image& like, int64_t width, int64_t height, int bits, plat::Image& out) {
    // The sizes come in as 64-bit values and are tested before they are narrowed. The result must
    // not be the model image itself, because it is reset before the model's fields are read.
    if (width <= 0 || height <= 0)
        return kBadParameter;
    // A side above 1048576 pixels is reported as a lack of memory, not as a bad parameter. The
    // limit also makes the casts to 32 bits below lossless.
    if (width > (1 << 20) || height > (1 << 20))
        return kMemory;
    // The height is widened before the multiplication, so the byte count is formed in 64 bits and
    // cannot wrap before it is tested.
    const uint64_t bytes =
        plat::Image::StrideOf(static_cast<int32_t>(width), bits) * static_cast<uint64_t>(height);
    if (bytes >= (uint64_t(1) << 32) || bytes > plat::ImageMemoryLimit())
        return kMemory;
    out = plat::Image();
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.bitsPerPixel = bits;
    out.xDpi = like.xDpi;
    out.yDpi = like.yDpi;
    // The alpha flag survives only from a model that has it to a 32-bit result; ToDirect sets it
    // again by its own rule.
    out.hasAlpha = bits == 32 && like.hasAlpha;
    // Copying the palette suits resizing and cropping, which keep indices as they are. ToIndexed
    // and ToGrey8 clear it and build their own.
    if (bits <= 8)
        out.palette = like.palette;
    // The allocation failure becomes a kit code here. The result then has its size set but no
    // bits, so callers must drop it on any code but kOk.
    try {
        out.bits.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return kMemory;
    }
    return kOk;
}

// Copies pixel sx of a source row to pixel dx of a row of the same depth.
inline void CopyPixel(const uint8_t* src, int32_t sx, uint8_t* dst, int32_t dx, int bits) {
    // From 8 bits up a pixel fills whole bytes and is copied raw, so a 16-bit pixel keeps its
    // packed form and an 8-bit one its index.
    if (bits >= 8) {
        const int n = bits / 8;
        std::memcpy(dst + static_cast<size_t>(dx) * n, src + static_cast<size_t>(sx) * n, n);
        return;
    }
    // Below 8 bits the index is unpacked and packed again, since source and destination positions
    // may fall at different places within a byte.
    const unsigned v =
        bits == 4 ? (src[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 15u : (src[sx >> 3] >> (7 - (sx & 7))) & 1u;
    SetIndexAt(dst, dx, bits, v);
}

// Nearest neighbour: destination pixel x takes source floor((x + 1/2) sw / dw).
int ResizeNearest(const plat::Image& image, int width, int height, plat::Image& out, RowProgress& progress) {
    const int code = Blank(image, width, height, image.bitsPerPixel, out);
    if (code != kOk)
        return code;
    // The source column depends on x alone, so it is worked out once and reused for each row.
    std::vector<int32_t> columns(static_cast<size_t>(width));
    // The half pixel is kept in whole numbers by doubling both sides. Going from 5 columns to 2, x
    // = 0 takes 1 * 5 / 4 = 1 and x = 1 takes 3 * 5 / 4 = 3. The factor 2x + 1 stays below 2 *
    // width, so the result is below the source width.
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int32_t>(
            ((2 * static_cast<int64_t>(x) + 1) * image.width) / (2 * static_cast<int64_t>(width)));
    for (int y = 0; y < height; ++y) {
        const auto sy = static_cast<int32_t>(((2 * static_cast<int64_t>(y) + 1) * image.height) /
                                             (2 * static_cast<int64_t>(height)));
        const uint8_t* src = image.Row(sy);
        uint8_t* dst = out.Row(y);
        for (int x = 0; x < width; ++x)
            CopyPixel(src, columns[static_cast<size_t>(x)], dst, x, image.bitsPerPixel);
        // Progress is told the number of finished rows. A false answer ends the work, and Resize
        // then discards the partial result.
        if (!progress.Rows(y + 1, height))
            return kAbort;
    }
    return kOk;
}

// The taps of a triangle filter for each destination position: the filter
// is widened by the reduction, taps outside the source are dropped and the
// weights of the rest renormalised.
struct Taps {
    // The first source position that contributes to each destination position, already clipped to
    // the source.
    std::vector<int32_t> first;
    // How many weights of the destination's slot are in use; the rest of the slot stays zero.
    std::vector<int32_t> count;
    std::vector<float> weights; // `stride` per destination position
    // The slot size, one for all destinations, so the weights of destination d start at d *
    // stride.
    int stride = 0;
};

Taps TriangleTaps(int32_t source, int32_t destination) {
    Taps t;
    const double scale = double(source) / destination;
    // When enlarging, the support stays 1 and the filter is plain linear interpolation. When
    // reducing, it grows with the scale, so the source pixels in between contribute instead of
    // being skipped.
    const double support = std::max(1.0, scale);
    t.stride = static_cast<int>(std::ceil(support) * 2) + 1;
    t.first.resize(static_cast<size_t>(destination));
    t.count.resize(static_cast<size_t>(destination));
    t.weights.assign(static_cast<size_t>(destination) * t.stride, 0.f);
    for (int32_t d = 0; d < destination; ++d) {
        // Pixel centres are lined up, not left edges. Going from 2 positions to 4, the scale is
        // 0.5, so destination 0 is centred at -0.25 and destination 1 at 0.25, which weighs
        // sources 0 and 1 by 0.75 and 0.25.
        const double centre = (d + 0.5) * scale - 0.5;
        // Adding 1 here and taking 1 off below leaves out positions exactly one support away,
        // whose weight would be zero.
        int32_t lo = static_cast<int32_t>(std::floor(centre - support)) + 1;
        int32_t hi = static_cast<int32_t>(std::ceil(centre + support)) - 1;
        lo = std::max(lo, 0);
        hi = std::min(hi, source - 1);
        double sum = 0;
        float* w = &t.weights[static_cast<size_t>(d) * t.stride];
        int n = 0;
        // Going from 4 positions to 2, the support is 2 and destination 0 is centred at 0.5.
        // Sources 0, 1 and 2 get 0.75, 0.75 and 0.25, a sum of 1.75, so after the division they
        // are about 0.43, 0.43 and 0.14. The stride test keeps the writes inside this
        // destination's slot.
        for (int32_t s = lo; s <= hi && n < t.stride; ++s, ++n) {
            const double v = std::max(0.0, 1.0 - std::fabs(s - centre) / support);
            w[n] = static_cast<float>(v);
            sum += v;
        }
        // With no weight at all the division below would be by zero, so the nearest source
        // position takes the full weight.
        if (sum <= 0) {
            const int32_t nearest = std::clamp(static_cast<int32_t>(std::lround(centre)), 0, source - 1);
            lo = nearest;
            n = 1;
            w[0] = 1.f;
            sum = 1;
        }
        // The weights end up adding to 1, so a flat area keeps its level even at the edges, where
        // some taps were dropped.
        for (int i = 0; i < n; ++i)
            w[i] = static_cast<float>(w[i] / sum);
        t.first[static_cast<size_t>(d)] = lo;
        t.count[static_cast<size_t>(d)] = n;
    }
    return t;
}

// line[i] += w * row[i] for n samples, eight at a time where it can (each
// sum is the same one float operation as one at a time).
void Accumulate(float* __restrict line, const uint8_t* __restrict row, float w, size_t n) {
    size_t i = 0;
    // The bound i + 8 <= n leaves at most seven samples to the loop after this one. The two
    // buffers must not overlap, as __restrict promises.
    for (; i + 8 <= n; i += 8)
        for (size_t j = 0; j < 8; ++j)
            line[i + j] += w * static_cast<float>(row[i + j]);
    for (; i < n; ++i)
        line[i] += w * static_cast<float>(row[i]);
}

// A sum of float weights as a level: Clamp255's rounding half away from
// zero, which adding 1/2 in double gives exactly for a float's few digits.
inline uint8_t LevelOf(float v) {
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
}

// Triangle resampling of a 24- or 32-bit image (channels 3 or 4).
int ResizeTriangle(const plat::Image& image, int width, int height, plat::Image& out, RowProgress& progress) {
    // The filter is split into two passes. For each output row the source rows are first blended
    // into one line of the source's width, and that line is then blended across into output
    // pixels. Only one line of floats is held at a time.
    const int code = Blank(image, width, height, image.bitsPerPixel, out);
    if (code != kOk)
        return code;
    const int channels = image.bitsPerPixel / 8;
    const Taps across = TriangleTaps(image.width, width);
    const Taps down = TriangleTaps(image.height, height);
    // The line keeps unrounded sums, so rounding to a level happens just once, after both passes.
    std::vector<float> line(static_cast<size_t>(image.width) * channels);
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.f);
        const float* wy = &down.weights[static_cast<size_t>(y) * down.stride];
        // The row number needs no check here, because TriangleTaps has clipped first and count to
        // the source height.
        for (int k = 0; k < down.count[static_cast<size_t>(y)]; ++k)
            Accumulate(line.data(), image.Row(down.first[static_cast<size_t>(y)] + k), wy[k], line.size());
        uint8_t* dst = out.Row(y);
        for (int x = 0; x < width; ++x) {
            const float* wx = &across.weights[static_cast<size_t>(x) * across.stride];
            const float* taps =
                line.data() + static_cast<size_t>(across.first[static_cast<size_t>(x)]) * channels;
            const int count = across.count[static_cast<size_t>(x)];
            // Channels are interleaved, so the taps of one channel lie `channels` floats apart.
            // The fourth channel of a 32-bit image is filtered like the others.
            for (int c = 0; c < channels; ++c) {
                float v = 0;
                for (int k = 0; k < count; ++k)
                    v += wx[k] * taps[static_cast<size_t>(k) * channels + c];
                dst[static_cast<size_t>(x) * channels + c] = LevelOf(v);
            }
        }
        if (!progress.Rows(y + 1, height))
            return kAbort;
    }
    return kOk;
}

// ---- palettes ----

struct Box {
    // The axes are red, green and blue in that order, which is the order the loops and sums in
    // MedianCut rely on.
    int lo[3], hi[3]; // 5-bit levels, inclusive
    // The number of image pixels in the box, not of distinct colours; it decides which box is
    // split next.
    uint64_t pixels;
};

// Median-cut palette of at most n colours from a 32768-bin histogram.
std::vector<plat::PaletteEntry> MedianCut(const std::vector<uint32_t>& histogram, int n) {
    // The bin layout must match the one ToIndexed uses when it fills the histogram: red in the top
    // five bits, then green, then blue.
    auto bin = [](int r, int g, int b) { return (r << 10) | (g << 5) | b; };
    auto count = [&](const Box& box) {
        uint64_t c = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                    c += histogram[static_cast<size_t>(bin(r, g, b))];
        return c;
    };
    // Pulls each side in to the outermost occupied level. The splitting below depends on it: a
    // shrunk box has pixels on its lowest and highest level of each axis.
    auto shrink = [&](Box& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                    if (histogram[static_cast<size_t>(bin(r, g, b))]) {
                        const int v[3] = {r, g, b};
                        for (int c = 0; c < 3; ++c)
                            lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
                    }
        for (int c = 0; c < 3; ++c)
            box.lo[c] = lo[c], box.hi[c] = std::max(lo[c], hi[c]);
    };
    std::vector<Box> boxes{{{0, 0, 0}, {31, 31, 31}, 0}};
    boxes[0].pixels = count(boxes[0]);
    // An empty histogram yields one default entry, so the caller never gets an empty palette.
    if (boxes[0].pixels == 0)
        return {plat::PaletteEntry{}};
    // The whole cube is tightened before the first split, so the axis chosen reflects the colours
    // present and not the full 0..31 range.
    shrink(boxes[0]);
    // Each round replaces one box by two, so the count grows by one until it reaches n or no box
    // can be split.
    while (static_cast<int>(boxes.size()) < n) {
        // Split the box of most pixels that spans more than one level.
        int pick = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const bool splittable = b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
            // The comparison is strict, so among boxes of equal pixel count the earliest one is
            // split.
            if (splittable && (pick < 0 || b.pixels > boxes[static_cast<size_t>(pick)].pixels))
                pick = static_cast<int>(i);
        }
        // What is left are boxes of a single bin each, so the palette simply ends up shorter than
        // n.
        if (pick < 0)
            break;
        Box box = boxes[static_cast<size_t>(pick)];
        // The longest side is cut; on a tie red goes before green and green before blue.
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis])
                axis = c;
        // The level where half the box's pixels lie below.
        std::vector<uint64_t> levels(32, 0);
        // Projects the box's pixels onto the chosen axis, giving a count for each level along it.
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int v[3] = {r, g, b};
                    levels[static_cast<size_t>(v[axis])] += histogram[static_cast<size_t>(bin(r, g, b))];
                }
        uint64_t below = 0;
        int cut = box.lo[axis];
        // The loop stops short of the top level, so the upper half keeps at least one. With levels
        // 10 to 13 holding 5, 1, 1 and 5 pixels, the running sum is 5 and then 6, half of 12, so
        // the cut falls after level 11.
        for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
            below += levels[static_cast<size_t>(v)];
            cut = v;
            if (2 * below >= box.pixels)
                break;
        }
        // The lower half takes the cut level itself. As the box was shrunk, its lowest and highest
        // levels hold pixels, and one goes to each half.
        Box a = box, b = box;
        a.hi[axis] = cut;
        b.lo[axis] = cut + 1;
        a.pixels = count(a);
        b.pixels = count(b);
        if (a.pixels == 0 || b.pixels == 0) {
            // Cannot happen with a shrunk box; stop rather than loop.
            break;
        }
        // A cut can leave empty levels on the new faces, so both halves are tightened again before
        // they compete for the next split.
        shrink(a);
        shrink(b);
        boxes[static_cast<size_t>(pick)] = a;
        boxes.push_back(b);
    }
    std::vector<plat::PaletteEntry> palette;
    for (const Box& box : boxes) {
        // The entry is the mean of the box's pixels, each counted at the middle of its bin: level
        // 0 stands for 4 and level 31 for 252. The total cannot be zero, since a box without
        // pixels is never kept.
        double sum[3] = {0, 0, 0};
        uint64_t total = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const uint64_t c = histogram[static_cast<size_t>(bin(r, g, b))];
                    sum[0] += c * (r * 8.0 + 4), sum[1] += c * (g * 8.0 + 4), sum[2] += c * (b * 8.0 + 4);
                    total += c;
                }
        // The sums run red, green, blue while a palette entry starts with blue, hence the reversed
        // order.
        palette.push_back({static_cast<uint8_t>(Clamp255(sum[2] / total)),
                           static_cast<uint8_t>(Clamp255(sum[1] / total)),
                           static_cast<uint8_t>(Clamp255(sum[0] / total)), 0});
    }
    return palette;
}

// The image's distinct colours when there are at most n, else empty.
std::vector<plat::PaletteEntry> ExactColours(const plat::Image& image, size_t n) {
    // A linear search is enough because the list never grows past n, which is at most 256 for the
    // depths ToDepth passes on.
    std::vector<uint32_t> seen;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const Bgra p = PixelOf(image, row, x);
            // Alpha is left out of the key, so pixels that differ only in alpha count as one
            // colour.
            const uint32_t key = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
            if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
                // One colour beyond n settles the matter, so the scan ends there and the rest of
                // the image is not read.
                if (seen.size() == n)
                    return {};
                seen.push_back(key);
            }
        }
    }
    // Sorting makes the palette independent of where the colours lie in the image. The order is by
    // red, then green, then blue, so pure blue comes before pure red.
    std::sort(seen.begin(), seen.end());
    std::vector<plat::PaletteEntry> palette;
    for (uint32_t key : seen)
        palette.push_back({uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), 0});
    return palette;
}

// Nearest palette index of any colour: the first entry of the least squared
// distance. Each cell of 8 x 8 x 8 colours keeps, in index order, the
// entries that can be nearest to some colour in it: those whose nearest
// point of the cell is no farther than the farthest point of the cell from
// the entry that is best in the worst case. A colour is compared with its
// cell's entries alone, which gives the index a search of the whole palette
// gives; cells are filled as colours reach them.
class NearestMap {
public:
    // Only a reference to the palette is kept, so it must outlive the map and must not change once
    // colours have been looked up, or filled cells would go stale.
    explicit NearestMap(const std::vector<plat::PaletteEntry>& palette) : palette_(palette), cells_(32768) {}
    unsigned operator()(int r, int g, int b) {
        if (palette_.empty())
            return 0;
        // The top five bits of each channel pick one of 32768 cells, so r, g and b must lie in
        // 0..255.
        std::vector<uint16_t>& cell = cells_[static_cast<size_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))];
        // An empty cell means one not filled yet. Fill leaves at least one entry in it, as the
        // entry that set the bound passes its own test, so a cell is filled only once.
        if (cell.empty())
            Fill(cell, r & ~7, g & ~7, b & ~7);
        unsigned best = 0;
        int bestDistance = 1 << 30;
        for (const uint16_t i : cell) {
            const plat::PaletteEntry& e = palette_[i];
            const int dr = e.red - r, dg = e.green - g, db = e.blue - b;
            const int d = dr * dr + dg * dg + db * db;
            // Entries are kept in index order and the comparison is strict, so the lowest index
            // wins a tie. The starting value is above the largest possible distance, 3 * 255 * 255
            // = 195075.
            if (d < bestDistance)
                bestDistance = d, best = i;
        }
        return best;
    }

private:
    // The entries for the cell of colours lo..lo + 7 on each axis.
    void Fill(std::vector<uint16_t>& cell, int r, int g, int b) const {
        // For an entry at 20 and a cell of 8..15, the nearest point is 20 - 8 - 7 = 5 away and the
        // farthest is 12 away. An entry within the cell's range is 0 away on that axis.
        const auto nearest = [](int v, int lo) { return v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0; };
        const auto farthest = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - 7)); };
        const auto square = [](int v) { return v * v; };
        int bound = 1 << 30;
        // The bound is the smallest worst-case distance: some entry is at most this far from every
        // colour in the cell.
        for (const plat::PaletteEntry& e : palette_)
            bound = std::min(bound, square(farthest(e.red, r)) + square(farthest(e.green, g)) +
                                        square(farthest(e.blue, b)));
        for (size_t i = 0; i < palette_.size(); ++i) {
            const plat::PaletteEntry& e = palette_[i];
            // An entry whose nearest point lies beyond the bound loses to that entry for each
            // colour of the cell. Equality is let in so that a tied entry of lower index is not
            // lost.
            if (square(nearest(e.red, r)) + square(nearest(e.green, g)) + square(nearest(e.blue, b)) <= bound)
                cell.push_back(static_cast<uint16_t>(i));
        }
    }

    const std::vector<plat::PaletteEntry>& palette_;
    std::vector<std::vector<uint16_t>> cells_;
};

// Each threshold from 0 to 63 appears once, so a share of the tile's pixels can be chosen in steps
// of 1/64, and neighbouring values are spread apart.
const int kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// The ordered dither of one colour: the nearest entry, or the entry beyond
// it on the colour's side, chosen by the threshold of the pixel's cell in
// the share that puts the mean of a flat area on the colour itself.
unsigned OrderedIndex(NearestMap& nearest, const std::vector<plat::PaletteEntry>& palette, const int c[3],
                      int threshold) {
    const unsigned first = nearest(c[0], c[1], c[2]);
    const plat::PaletteEntry& p = palette[first];
    const int q[3] = {p.red, p.green, p.blue};
    const int e[3] = {c[0] - q[0], c[1] - q[1], c[2] - q[2]};
    // A colour the palette holds exactly is not dithered, which also keeps a zero error out of the
    // search below.
    if (e[0] == 0 && e[1] == 0 && e[2] == 0)
        return first;
    // Out along the error until another entry is nearest.
    unsigned second = first;
    // With a black and white palette and grey 100, black is nearest and the error is 100 per
    // channel, so the first step, to 200, already finds white. Doubling reaches far entries in few
    // steps, and at 512 even an error of 1 has left the range.
    for (int k = 2; k <= 512 && second == first; k *= 2) {
        int v[3];
        bool inside = false;
        for (int i = 0; i < 3; ++i) {
            // The step starts from the palette entry and not from the colour, so k = 1 would be
            // the colour itself, whose nearest entry is already known.
            const int raw = q[i] + k * e[i];
            v[i] = Clamp255(raw);
            inside = inside || (e[i] != 0 && v[i] == raw);
        }
        second = nearest(v[0], v[1], v[2]);
        // Once each channel with an error has hit 0 or 255, a larger step would give the same
        // point again.
        if (!inside)
            break;
    }
    if (second == first)
        return first;
    const plat::PaletteEntry& s = palette[second];
    const double d[3] = {double(s.red - q[0]), double(s.green - q[1]), double(s.blue - q[2])};
    // The length cannot be zero: nearest returns the lowest index among equal colours, so two
    // different indices from it have different colours.
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The share is how far along the line from the first entry to the second the colour lies. Grey
    // 100 between black and white gives 100 / 255, about 0.39, so thresholds 0 to 24 pick white:
    // 25 pixels of 64, a mean of about 99.6.
    const double share = std::clamp((e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / length, 0.0, 1.0);
    return (threshold + 0.5) / 64.0 < share ? second : first;
}

// Maps every pixel to the palette: plain, ordered (8 x 8) or Floyd-Steinberg.
void MapToPalette(const plat::Image& image, plat::Image& out, int dither) {
    // The map refers to the result's palette, so that palette must be complete before this call.
    NearestMap nearest(out.palette);
    const int32_t w = image.width;
    // Two rows of error sums, three channels a cell, used only for diffusion. Pixel x owns cell x
    // + 1; the spare cell at either end takes the error pushed past the edge, so the inner loop
    // needs no edge test.
    std::vector<int> errors(dither == 2 ? static_cast<size_t>(w + 2) * 3 * 2 : 0, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.Row(y);
        uint8_t* dst = out.Row(y);
        // The two rows swap roles with the parity of y: what was written as next for one row is
        // read as current for the following one.
        int* current = dither == 2 ? &errors[static_cast<size_t>(y & 1) * (w + 2) * 3] : nullptr;
        int* next = dither == 2 ? &errors[static_cast<size_t>((y + 1) & 1) * (w + 2) * 3] : nullptr;
        // The buffer still holds the sums of the row just finished with, so it is cleared before
        // new errors are added.
        if (next)
            std::fill(next, next + static_cast<size_t>(w + 2) * 3, 0);
        for (int32_t x = 0; x < w; ++x) {
            const Bgra p = PixelOf(image, src, x);
            int c[3] = {p.r, p.g, p.b};
            if (dither == 1 && !out.palette.empty()) {
                SetIndexAt(dst, x, out.bitsPerPixel, OrderedIndex(nearest, out.palette, c, kBayer8[y & 7][x & 7]));
                continue;
            }
            if (dither == 2) {
                // Sums are kept in sixteenths and divided only here, with 8 added for rounding: a
                // sum of 40 gives 48 / 16 = 3. The clamp keeps the colour in the range NearestMap
                // needs and stops errors from building up without limit.
                for (int k = 0; k < 3; ++k)
                    c[k] = std::clamp(c[k] + (current[(x + 1) * 3 + k] + 8) / 16, 0, 255);
            }
            const unsigned index = nearest(c[0], c[1], c[2]);
            SetIndexAt(dst, x, out.bitsPerPixel, index);
            if (dither == 2) {
                const plat::PaletteEntry& e = out.palette[index];
                const int q[3] = {e.red, e.green, e.blue};
                // The parts 7, 3, 5 and 1 add to 16, so the whole error is passed on. An error of
                // 10 adds 70 to the right neighbour and 30, 50 and 10 to the pixels below left,
                // below and below right.
                for (int k = 0; k < 3; ++k) {
                    const int err = c[k] - q[k];
                    current[(x + 2) * 3 + k] += err * 7;
                    next[x * 3 + k] += err * 3;
                    next[(x + 1) * 3 + k] += err * 5;
                    next[(x + 2) * 3 + k] += err;
                }
            }
        }
    }
}

// The palette comes from one of three sources: the caller's entries, the image's own colours when
// they fit, or a median cut. The pixels are then mapped from the untouched image into a separate
// result.
int ToIndexed(plat::Image& image, int bits, const plat::RGBQUAD* palette, int count, int dither) {
    const size_t most = size_t(1) << bits;
    plat::Image out;
    int code = Blank(image, image.width, image.height, bits, out);
    if (code != kOk)
        return code;
    // Blank has copied the source's palette for these depths, and it must go before the new
    // entries are appended.
    out.palette.clear();
    if (palette != nullptr && count > 0) {
        // Entries beyond what the depth can index are ignored: at 4 bits only the first 16 of a
        // longer palette are used.
        for (int i = 0; i < count && static_cast<size_t>(i) < most; ++i)
            out.palette.push_back({palette[i].rgbBlue, palette[i].rgbGreen, palette[i].rgbRed, 0});
    } else {
        out.palette = ExactColours(image, most);
        // Empty means there were too many colours, so they are counted in bins of 8 levels per
        // channel and reduced by MedianCut.
        if (out.palette.empty()) {
            std::vector<uint32_t> histogram(32768, 0);
            for (int32_t y = 0; y < image.height; ++y) {
                const uint8_t* row = image.Row(y);
                for (int32_t x = 0; x < image.width; ++x) {
                    const Bgra p = PixelOf(image, row, x);
                    ++histogram[static_cast<size_t>((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3))];
                }
            }
            out.palette = MedianCut(histogram, static_cast<int>(most));
        } else {
            dither = 0; // every colour is in the palette
        }
    }
    MapToPalette(image, out, dither);
    image = std::move(out);
    return kOk;
}

// Expands any depth to 24 or 32 bits through PixelOf, so palettes and 16-bit pixels need no code
// of their own here.
int ToDirect(plat::Image& image, int bits) {
    plat::Image out;
    const int code = Blank(image, image.width, image.height, bits, out);
    if (code != kOk)
        return code;
    const int n = bits / 8;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.Row(y);
        uint8_t* dst = out.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const Bgra p = PixelOf(image, src, x);
            uint8_t* q = dst + static_cast<size_t>(x) * n;
            q[0] = uint8_t(p.b), q[1] = uint8_t(p.g), q[2] = uint8_t(p.r);
            // Alpha is carried over only from a 32-bit source; other depths become fully opaque.
            if (n == 4)
                q[3] = uint8_t(image.bitsPerPixel == 32 ? p.a : 255);
        }
    }
    // A 32-bit result made from a lower depth is marked as having alpha, as its fourth byte was
    // filled with 255. A 32-bit source passes on its own flag.
    out.hasAlpha = bits == 32 && (image.bitsPerPixel != 32 || image.hasAlpha);
    image = std::move(out);
    return kOk;
}

} // namespace

// True only when index i means grey level i for all 256 entries, so that a pixel byte can be used
// directly as a level. A shorter or reversed ramp does not count.
bool IsGreyIndexed(const plat::Image& image) {
    if (image.bitsPerPixel != 8 || image.palette.size() != 256)
        return false;
    for (size_t i = 0; i < 256; ++i)
        if (image.palette[i].red != i || image.palette[i].green != i || image.palette[i].blue != i)
            return false;
    return true;
}

// A 32-bit image is left alone, which keeps its alpha; indexed and 16-bit images are replaced by a
// 24-bit one. On failure the image is unchanged.
int Widen24(plat::Image& image) {
    if (image.bitsPerPixel == 24 || image.bitsPerPixel == 32)
        return kOk;
    return ToDirect(image, 24);
}

int Resize(plat::Image& image, int width, int height, bool resample, RowProgress progress) {
    if (width <= 0 || height <= 0)
        return kBadParameter;
    plat::Image out;
    int code;
    // Blending indices would give numbers that point at unrelated colours, so up to 8 bits the
    // resample wish is ignored.
    if (!resample || image.bitsPerPixel <= 8) {
        // Indexed images are resized by index.
        code = ResizeNearest(image, width, height, out, progress);
    } else if (image.bitsPerPixel == 16) {
        // The triangle filter works on whole bytes per channel, so a 16-bit image is widened in a
        // copy and the result has 24 bits. The original stays intact if a later step fails.
        plat::Image widened = image;
        code = ToDirect(widened, 24);
        if (code == kOk)
            code = ResizeTriangle(widened, width, height, out, progress);
    } else {
        code = ResizeTriangle(image, width, height, out, progress);
    }
    // An abort or a failure leaves the caller's image untouched, since the result replaces it only
    // here.
    if (code == kOk)
        image = std::move(out);
    return code;
}

int Crop(plat::Image& image, int left, int top, int width, int height) {
    // The sums are formed in 64 bits so that a huge offset cannot wrap past the test. In an image
    // 100 wide, left 90 with width 10 is accepted and width 11 is not.
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || int64_t(left) + width > image.width ||
        int64_t(top) + height > image.height)
        return -24; // out of range
    plat::Image out;
    const int code = Blank(image, width, height, image.bitsPerPixel, out);
    if (code != kOk)
        return code;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = image.Row(top + y);
        uint8_t* dst = out.Row(y);
        // Whole-byte pixels can be copied a row at a time. Below that the left edge may fall
        // inside a byte, so pixels are moved one by one.
        if (image.bitsPerPixel >= 8) {
            const int n = image.bitsPerPixel / 8;
            std::memcpy(dst, src + static_cast<size_t>(left) * n, static_cast<size_t>(width) * n);
        } else {
            for (int x = 0; x < width; ++x)
                CopyPixel(src, left + x, dst, x, image.bitsPerPixel);
        }
    }
    image = std::move(out);
    return kOk;
}

// Must agree with ToDepth, which answers a request for 16 bits with a 24-bit image. Indexed depths
// never match, since a conversion there may still change the palette.
bool AtDepth(const plat::Image& image, int bits) {
    return bits == 16 || bits == 24 ? image.bitsPerPixel == 24 : bits == 32 && image.bitsPerPixel == 32;
}

int ToDepth(plat::Image& image, int bits, const plat::RGBQUAD* palette, int count, int dither) {
    switch (bits) {
    case 1:
    case 4:
    case 8:
        // An image already at this indexed depth is mapped again, because the caller's palette may
        // differ from its own.
        return ToIndexed(image, bits, palette, count, dither);
    case 16:
    // Both requests give 24 bits; no 16-bit image is produced.
    case 24:
        return image.bitsPerPixel == 24 ? kOk : ToDirect(image, 24);
    case 32:
        return image.bitsPerPixel == 32 ? kOk : ToDirect(image, 32);
    default:
        return kBadParameter;
    }
}

int ToGrey8(plat::Image& image, RowProgress progress) {
    plat::Image out;
    const int code = Blank(image, image.width, image.height, 8, out);
    if (code != kOk)
        return code;
    out.palette.clear();
    // Entry i is grey level i, the ramp IsGreyIndexed looks for, so the bytes written below are
    // levels and indices at once.
    for (int i = 0; i < 256; ++i)
        out.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.Row(y);
        uint8_t* dst = out.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const Bgra p = PixelOf(image, src, x);
            // The weights add to 1000 and the 500 rounds to nearest, so white stays 255 and pure
            // red gives 76745 / 1000 = 76.
            dst[x] = static_cast<uint8_t>((299 * p.r + 587 * p.g + 114 * p.b + 500) / 1000);
        }
        if (!progress.Rows(y + 1, image.height))
            return kAbort;
    }
    image = std::move(out);
    return kOk;
}

} // namespace toolbase::bitkit

// ---- the operations' frame ----

using namespace toolbase::bitkit;

namespace {

using ImageOp = std::function<int(plat::Image&, RowProgress&)>;

// Looks the handle up, takes its lock, refuses a shared image, runs op on
// the decoded form with progress when asked (0, each percent of its rows,
// 100), and reports a failure.
HVBitLib::RETVAL RunInPlace(HVBitLib& lib, HVBitLib::HIMAGE handle, bool progress, const ImageOp& op,
                            int line) {
    HVBitLib::Record* record = Lookup(handle);
    if (record == nullptr) {
        lib.PassError("hvbitlib", line, HVBitLib::BL_BAD_PARAMETER, nullptr, 0x8001);
        return HVBitLib::BL_BAD_PARAMETER;
    }
    // The lock is held until the function returns, so it also covers the progress calls and the
    // final report. It is recursive, so the same thread may take it again meanwhile.
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    // The count is read under the lock. With other holders, a change in place would alter their
    // image too, so it is refused before anything is decoded.
    if (record->refCount != 1) {
        lib.PassError("hvbitlib", line, HVBitLib::BL_INTERNAL, "a shared image cannot be changed", 0x8001);
        return HVBitLib::BL_INTERNAL;
    }
    plat::Image* image = DecodedForm(*record);
    if (image == nullptr) {
        lib.PassError("hvbitlib", line, HVBitLib::BL_BAD_FILE, "the image's DIB cannot be read", 0x8001);
        return HVBitLib::BL_BAD_FILE;
    }
    int code = kOk;
    // Without progress the rows object gets a null library, so the operations can report their
    // rows the same way in both cases.
    RowProgress rows(progress ? &lib : nullptr);
    if (progress) {
        lib.BeginProgress();
        // A refusal at 0 skips the operation altogether, so the image is not touched.
        if (!lib.LeadToolsProgFunc(0))
            code = kAbort;
    }
    if (code == kOk) {
        // The allocations inside the operations are mostly unguarded vectors, so running out of
        // memory is turned into a code here, for all of them at once.
        try {
            code = op(*image, rows);
        } catch (const std::bad_alloc&) {
            code = kMemory;
        }
    }
    if (progress && code == kOk && !lib.LeadToolsProgFunc(100))
        code = kAbort;
    // The callback is dropped after the operation, whether it succeeded or not, so a caller that
    // wants progress has to set it again for the next one.
    if (progress)
        lib.SetProgressCallback(nullptr, nullptr);
    return lib.Finish(code, "hvbitlib", line, nullptr);
}

// Both ends are allowed, and a NaN fails both comparisons and is refused.
bool AmountOk(double amount) {
    return amount >= -1 && amount <= 1;
}

} // namespace

HVBitLib::RETVAL HVBitLib::ChangeSize(HIMAGE handle, int width, int height, RESIZE_OPTION option) {
    // Arguments are checked before the handle is looked up, so a bad call takes no lock and sends
    // no progress.
    if (handle == 0 || (option != RESIZE_NEAREST && option != RESIZE_RESAMPLE) || width <= 0 || height <= 0) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true,
        [=](plat::Image& image, RowProgress& rows) {
            return Resize(image, width, height, option == RESIZE_RESAMPLE, rows);
        },
        __LINE__);
}

// Makes no checks of its own: RunInPlace deals with the handle and Crop with the rectangle.
HVBitLib::RETVAL HVBitLib::Trim(HIMAGE handle, int left, int top, int width, int height) {
    return RunInPlace(
        *this, handle, false,
        [=](plat::Image& image, RowProgress&) { return Crop(image, left, top, width, height); }, __LINE__);
}

HVBitLib::RETVAL HVBitLib::Extract(HIMAGE destination, HIMAGE source, int left, int top, int width,
                                   int height) {
    if (destination == 0 || source == 0) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // An image cannot be extracted into itself; this case returns its code without going through
    // the error report.
    if (destination == source)
        return BL_INTERNAL;
    Record* from = Lookup(source);
    if (from == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // The source stays locked until the destination has been changed, so its pixels hold still
    // while they are copied. It is only read, so it may be shared, unlike the destination.
    std::lock_guard<std::recursive_mutex> guard(from->lock);
    plat::Image* sourceImage = DecodedForm(*from);
    if (sourceImage == nullptr) {
        BL_REPORT(*this, BL_BAD_FILE, nullptr);
        return BL_BAD_FILE;
    }
    return RunInPlace(
        *this, destination, false,
        [&](plat::Image& image, RowProgress&) {
            // The crop works on a copy, so the source keeps its full size and a bad rectangle
            // leaves the destination as it was. On success the destination takes on the source's
            // depth, palette and resolution along with the pixels.
            plat::Image part = *sourceImage;
            const int code = Crop(part, left, top, width, height);
            if (code == kOk)
                image = std::move(part);
            return code;
        },
        __LINE__);
}

HVBitLib::RETVAL HVBitLib::ConvertColorDepth(HIMAGE handle, int bitsPerPixel, plat::RGBQUAD* palette,
                                             int colorCount) {
    const int b = bitsPerPixel;
    if (handle == 0 || !(b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32) ||
        (m_dither != DITHER_NONE && m_dither != DITHER_ORDERED && m_dither != DITHER_DIFFUSION)) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // A local copy lets the lambda below capture the setting by value, as it stands at the time of
    // the call.
    const int dither = m_dither;
    // A depth the image already has costs nothing, not even a copy of pixels
    // it borrows.
    if (Record* record = Lookup(handle)) {
        std::lock_guard<std::recursive_mutex> guard(record->lock);
        // A shared image is not answered here, even at the right depth; it goes on to RunInPlace,
        // which refuses it.
        const plat::Image* image = record->refCount == 1 ? ReadForm(*record) : nullptr;
        if (image != nullptr && AtDepth(*image, b))
            return BL_OK;
    }
    // Each conversion builds its result beside the image and moves it in only
    // when done, so a failure leaves the image as it was without a copy of
    // it (and a depth the image has already costs nothing).
    return RunInPlace(
        *this, handle, false,
        [=](plat::Image& image, RowProgress&) { return ToDepth(image, b, palette, colorCount, dither); },
        __LINE__);
}

HVBitLib::RETVAL HVBitLib::GrayScale(HIMAGE handle, int bitsPerPixel) {
    // Eight bits is the only depth accepted, because ToGrey8 produces nothing else.
    if (handle == 0 || bitsPerPixel != 8) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true, [](plat::Image& image, RowProgress& rows) { return ToGrey8(image, rows); },
        __LINE__);
}

HVBitLib::RETVAL HVBitLib::SpatialFilter(HIMAGE handle, SPATIAL_FILTER_TYPE type) {
    // Both ends of the range belong to it, so a new filter type must lie between the first and
    // last markers to be let through.
    if (handle == 0 || type < SPATIAL_FILTER_FIRST || type > SPATIAL_FILTER_LAST) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true,
        [=](plat::Image& image, RowProgress& rows) { return Filter3x3(image, type, rows); }, __LINE__);
}

HVBitLib::RETVAL HVBitLib::MedianFilter(HIMAGE handle, int size) {
    // Sizes from 1 to 31 pass, even ones included; anything else is refused before the image is
    // looked up.
    if (handle == 0 || size < 1 || size > 31) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true, [=](plat::Image& image, RowProgress& rows) { return Median(image, size, rows); },
        __LINE__);
}

HVBitLib::RETVAL HVBitLib::Sharpen(HIMAGE handle, double amount) {
    if (handle == 0 || !AmountOk(amount)) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // The full name is needed in the lambda: inside this member a plain Sharpen would find the
    // member itself, which hides the library's function.
    return RunInPlace(
        *this, handle, true,
        [=](plat::Image& image, RowProgress& rows) { return toolbase::bitkit::Sharpen(image, amount, rows); },
        __LINE__);
}

HVBitLib::RETVAL HVBitLib::ChangeBrightness(HIMAGE handle, double amount) {
    if (handle == 0 || !AmountOk(amount)) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true,
        [=](plat::Image& image, RowProgress& rows) { return Brightness(image, amount, rows); }, __LINE__);
}

HVBitLib::RETVAL HVBitLib::ChangeContrast(HIMAGE handle, double amount) {
    if (handle == 0 || !AmountOk(amount)) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true,
        [=](plat::Image& image, RowProgress& rows) { return Contrast(image, amount, rows); }, __LINE__);
}

HVBitLib::RETVAL HVBitLib::ChangeSaturation(HIMAGE handle, double amount) {
    if (handle == 0 || !AmountOk(amount)) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return RunInPlace(
        *this, handle, true,
        [=](plat::Image& image, RowProgress& rows) { return Saturation(image, amount, rows); }, __LINE__);
}
