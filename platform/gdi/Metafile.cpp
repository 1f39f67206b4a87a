// Metafile DCs and handles: the recorder registry the drawing calls consult,
// the handles that own metafile bytes, their files, conversions between the
// two formats, and the Bézier calls.
#include "MetafileInternal.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace plat::gdi::meta {

namespace {

// Records drawing calls into metafiles and keeps the finished bytes behind handles. A Create call
// opens a DC without a bitmap and registers a recorder for it; drawing calls reach that recorder
// through Find; the matching Close call takes it out, finishes the bytes, writes the file if one
// was named, deletes the DC and returns a handle. Recorders and handles live in two process-wide
// tables, each under its own mutex, while play statistics are kept per thread. The conversions
// between the formats play one kind of metafile into a DC that records the other.
struct Recorders {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::unique_ptr<Recorder>> byDc;
    // Equals the size of byDc and changes under the mutex, but is read without it, so that drawing
    // costs no lock while nothing is being recorded.
    std::atomic<int> open{0};
};

Recorders& TheRecorders() {
    // Allocated and never freed, so the table is still there for calls made during program exit.
    static Recorders* r = new Recorders;
    return *r;
}

struct MetaBits {
    bool enhanced = false;
    std::vector<uint8_t> bytes;
};

struct Handles {
    std::mutex mutex;
    // The bytes are const and shared: a lookup's result stays usable after the handle is deleted,
    // even in the middle of playback.
    std::unordered_map<uintptr_t, std::shared_ptr<const MetaBits>> byHandle;
    uintptr_t serial = 0xF;
};

Handles& TheHandles() {
    static Handles* h = new Handles;
    return *h;
}

// Metafile handles end in 0xE (WMF) or 0xF (EMF), so no object handle (which
// ends in its kind, 1 to 7) is ever taken for one.
uintptr_t NewHandle(bool enhanced, std::vector<uint8_t> bytes) {
    auto bits = std::make_shared<MetaBits>();
    bits->enhanced = enhanced;
    bits->bytes = std::move(bytes);
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    // Both formats share the serial, so no two handles share their upper bits. The first handle
    // made is 0x10E for a WMF or 0x10F for an EMF.
    uintptr_t handle = (++h.serial << 4) | (enhanced ? 0xF : 0xE);
    h.byHandle.emplace(handle, std::move(bits));
    return handle;
}

std::shared_ptr<const MetaBits> LookupBits(const void* handle, bool enhanced) {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    auto it = h.byHandle.find(reinterpret_cast<uintptr_t>(handle));
    // A handle of the other format counts as unknown, so WMF calls cannot reach EMF bytes or the
    // reverse.
    if (it == h.byHandle.end() || it->second->enhanced != enhanced)
        return nullptr;
    return it->second;
}

bool DropHandle(const void* handle, bool enhanced) {
    Handles& h = TheHandles();
    std::lock_guard lock(h.mutex);
    auto it = h.byHandle.find(reinterpret_cast<uintptr_t>(handle));
    if (it == h.byHandle.end() || it->second->enhanced != enhanced)
        return false;
    h.byHandle.erase(it);
    return true;
}

// Moves the recorder out of the table, so the caller owns it and Find no longer sees it. A second
// call for the same DC gets null.
std::unique_ptr<Recorder> TakeRecorder(const void* hdc) {
    Recorders& r = TheRecorders();
    std::lock_guard lock(r.mutex);
    auto it = r.byDc.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == r.byDc.end())
        return nullptr;
    auto rec = std::move(it->second);
    r.byDc.erase(it);
    --r.open;
    return rec;
}

HDC OpenMetaDc(HDC reference, std::unique_ptr<Recorder> (*make)(std::shared_ptr<DcObject>, const void*),
               const void* extra) {
    HDC hdc = CreateCompatibleDC(reference);
    auto dc = LookupDc(hdc);
    if (!dc)
        return nullptr;
    // A metafile DC has no pixels (everything it draws goes to its
    // recorder), so its device area is the device's.
    dc->type = DcType::Info;
    Reselect(dc->state.bitmap, std::shared_ptr<BitmapObject>{});
    // The recorder is made before it is registered, so calls on this DC from within make find no
    // recorder.
    auto rec = make(dc, extra);
    Recorders& r = TheRecorders();
    std::lock_guard lock(r.mutex);
    r.byDc.emplace(reinterpret_cast<uintptr_t>(hdc), std::move(rec));
    ++r.open;
    return hdc;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
    if (!path)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // tellg gives -1 on failure. The size is capped before the buffer is allocated, so a huge file
    // costs no memory.
    if (size < 0 || uint64_t(size) > uint64_t(kMaxSurfaceBytes))
        return false;
    in.seekg(0);
    bytes.resize(size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    return bool(in);
}

// Without a buffer this answers the size needed. Otherwise it copies all or nothing: a buffer one
// byte short gets 0 and is left untouched.
UINT CopyOutBytes(const std::vector<uint8_t>& bytes, UINT size, void* data) {
    if (!data)
        return UINT(bytes.size());
    if (size < bytes.size())
        return 0;
    std::memcpy(data, bytes.data(), bytes.size());
    return UINT(bytes.size());
}

// Reset at the start of each play or enumeration, so a call refused for bad arguments leaves empty
// statistics, not those of the play before.
thread_local MetaFilePlayStats lastStats;

// The placeable header: key, handle, box, units per inch, reserved and the
// XOR of the ten words before the checksum.
std::vector<uint8_t> PlaceableHeader(const RECT& box, int unitsPerInch) {
    Bytes b;
    b.U32(PLACEABLE_KEY);
    b.U16(0);
    b.I16(box.left);
    b.I16(box.top);
    b.I16(box.right);
    b.I16(box.bottom);
    b.I16(unitsPerInch);
    b.U32(0);
    uint16_t sum = 0;
    // The first 20 bytes are summed as little-endian words. The checksum itself fills bytes 20 and
    // 21, which makes the 22 bytes SetMetaFileBitsEx skips.
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(b.data[i] | (b.data[i + 1] << 8));
    b.U16(sum);
    // A member of a local is not moved implicitly on return, so the move saves a copy.
    return std::move(b.data);
}

} // namespace

// The pointer still belongs to the table and is good only until the DC is closed or deleted. The
// caller must not free it or keep it beyond that.
Recorder* Find(const void* hdc) {
    Recorders& r = TheRecorders();
    if (r.open.load(std::memory_order_relaxed) == 0 || !hdc)
        return nullptr;
    std::lock_guard lock(r.mutex);
    auto it = r.byDc.find(reinterpret_cast<uintptr_t>(hdc));
    return it == r.byDc.end() ? nullptr : it->second.get();
}

void ObjectDeleted(const void* object) {
    Recorders& r = TheRecorders();
    if (r.open.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard lock(r.mutex);
    // Every open recorder is told, since the object may have been used in several. The mutex is
    // held meanwhile and is not recursive, so a recorder's ObjectDeleted must not call back into
    // Find.
    for (auto& [dc, rec] : r.byDc)
        rec->ObjectDeleted(reinterpret_cast<uintptr_t>(object));
}

void DcDeleted(const void* hdc) {
    // The result is dropped, which destroys the recorder unfinished: deleting a metafile DC
    // without closing it yields no metafile. After a Close call there is no recorder left to find
    // here.
    TakeRecorder(hdc);
}

HMETAFILE NewMetaFileHandle(std::vector<uint8_t> bytes) {
    return reinterpret_cast<HMETAFILE>(NewHandle(false, std::move(bytes)));
}

HENHMETAFILE NewEnhMetaFileHandle(std::vector<uint8_t> bytes) {
    return reinterpret_cast<HENHMETAFILE>(NewHandle(true, std::move(bytes)));
}

// FillRect and FrameRect paint with the brush as a pen-less rectangle does
// (hatch gaps following the background mode), always in R2_COPYPEN.
template <class Paint> BOOL PaintWithBrush(Recorder& rec, HBRUSH brush, Paint&& paint) {
    if (!LookupBrush(brush))
        return FALSE;
    auto hdc = reinterpret_cast<HDC>(rec.dc->handle);
    const DcState& s = rec.dc->state;
    // Brush, pen and ROP are noted here and put back after painting, so the DC's selections end as
    // they began.
    HGDIOBJ oldBrush = HandleOf<HGDIOBJ>(s.brush), oldPen = HandleOf<HGDIOBJ>(s.pen);
    int rop2 = s.rop2;
    plat::SelectObject(hdc, brush);
    plat::SelectObject(hdc, GetStockObject(NULL_PEN));
    if (rop2 != R2_COPYPEN)
        plat::SetROP2(hdc, R2_COPYPEN);
    auto box = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        // A rectangle without a pen stops one unit short on the right and bottom, hence the extra
        // one: filling 0,0,10,5 records 0,0,11,6. The 64-bit values keep the addition from
        // overflowing at the largest coordinate.
        rec.Draw(Op::Rectangle, {l, t, r + 1, b + 1});
    };
    paint(box);
    if (rop2 != R2_COPYPEN)
        plat::SetROP2(hdc, rop2);
    plat::SelectObject(hdc, oldPen);
    plat::SelectObject(hdc, oldBrush);
    return TRUE;
}

// An empty or inverted rectangle records no shape but still succeeds if the brush is valid.
BOOL Recorder::FillRect(const RECT& r, HBRUSH brush) {
    return PaintWithBrush(*this, brush, [&](auto&& box) {
        if (r.left < r.right && r.top < r.bottom)
            box(r.left, r.top, r.right, r.bottom);
    });
}

BOOL Recorder::FrameRect(const RECT& r, HBRUSH brush) {
    return PaintWithBrush(*this, brush, [&](auto&& box) {
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        // The sides leave out the rows that the top and bottom strips cover. For 0,0,4,3 the
        // strips are 0,0,4,1 and 0,2,4,3, then 0,1,1,2 and 3,1,4,2. A frame one unit high or wide
        // skips the strip that would repeat its opposite.
        box(r.left, r.top, r.right, int64_t(r.top) + 1);
        if (r.bottom - 1 > r.top)
            box(r.left, int64_t(r.bottom) - 1, r.right, r.bottom);
        box(r.left, int64_t(r.top) + 1, int64_t(r.left) + 1, int64_t(r.bottom) - 1);
        if (r.right - 1 > r.left)
            box(int64_t(r.right) - 1, int64_t(r.top) + 1, r.right, int64_t(r.bottom) - 1);
    });
}

// Takes position, advances and clip in device units and records them in logical ones.
void Recorder::DrawTextLine(int x, int y, const std::string& text, const std::vector<int32_t>& dx,
                            const RECT* clip) {
    auto hdc = reinterpret_cast<HDC>(dc->handle);
    // The line's pen positions in logical units, and its advances from them.
    std::vector<POINT> at{POINT{x, y}};
    int64_t pen = x;
    for (int32_t d : dx) {
        pen += d;
        at.push_back(POINT{LONG(std::clamp<int64_t>(pen, INT32_MIN, INT32_MAX)), y});
    }
    DPtoLP(hdc, at.data(), int(at.size()));
    std::vector<int> advances;
    // Differences of converted positions keep rounding from adding up. At two device units to one
    // logical, advances of 3 and 3 end at position 6, so the results total 3; converting each
    // alone would give 2 or 4. They are passed on only when there is one per byte of text.
    for (size_t i = 0; i + 1 < at.size(); ++i)
        advances.push_back(at[i + 1].x - at[i].x);
    RECT box{};
    if (clip) {
        POINT c[2] = {{clip->left, clip->top}, {clip->right, clip->bottom}};
        DPtoLP(hdc, c, 2);
        box = RECT{c[0].x, c[0].y, c[1].x, c[1].y};
    }
    // DrawText places its lines from their top-left, whatever the DC's alignment.
    UINT align = dc->state.textAlign;
    if (align != 0) {
        State(Op::SetTextAlign, {0});
        // The DC's own state is changed along with the record so that the two agree while the text
        // is recorded; both are set back afterwards.
        dc->state.textAlign = 0;
    }
    Text(at[0].x, at[0].y, clip ? ETO_CLIPPED : 0, clip ? &box : nullptr, text,
         advances.size() == text.size() ? advances.data() : nullptr);
    if (align != 0) {
        State(Op::SetTextAlign, {align});
        dc->state.textAlign = align;
    }
}

} // namespace plat::gdi::meta

namespace plat {

using namespace gdi;
using namespace gdi::meta;

HDC CreateMetaFile(const char* file) {
    HDC hdc = OpenMetaDc(
        nullptr, [](std::shared_ptr<DcObject> dc, const void*) { return NewWmfRecorder(std::move(dc)); },
        nullptr);
    // The name is only remembered here; the file is written on closing.
    if (Recorder* rec = Find(hdc); rec && file)
        rec->file = file;
    return hdc;
}

HMETAFILE CloseMetaFile(HDC hdc) {
    // The format is checked before the recorder is taken, so closing an enhanced DC through this
    // call fails and leaves its recording running.
    Recorder* probe = Find(hdc);
    if (!probe || probe->Enhanced())
        return nullptr;
    auto rec = TakeRecorder(hdc);
    std::vector<uint8_t> bytes = rec->Finish();
    bool written = rec->file.empty() || WriteFile(rec->file, bytes);
    // The recorder was given a share of the DC object, so it goes before the DC is deleted.
    rec.reset();
    DeleteDC(hdc);
    // If the file could not be written the recording is lost: the DC is already gone and no handle
    // is made.
    return written ? NewMetaFileHandle(std::move(bytes)) : nullptr;
}

namespace {

// Carries both arguments through the single extra pointer of OpenMetaDc. It lives on the caller's
// stack, so it is good only while the DC is being opened.
struct EmfStart {
    const RECT* frame;
    std::u16string description;
};

std::u16string Description(const char* text) {
    if (!text)
        return {};
    // Two strings, each ended by a NUL, and a NUL after them.
    size_t n = 0;
    // Stops at the first of two NULs in a row, so the text must end in two or the loop runs past
    // it. For "A", NUL, "B", NUL, NUL it stops at n = 3; four characters are converted and the
    // last NUL is added after them.
    while (text[n] || text[n + 1])
        ++n;
    std::u16string out = ToUtf16(std::string_view(text, n + 1));
    out += u'\0';
    return out;
}

} // namespace

HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame, const char* description) {
    // No reference at all is allowed, but one that is given must be a live DC.
    if (reference && !LookupDc(reference))
        return nullptr;
    EmfStart start{frame, Description(description)};
    HDC hdc = OpenMetaDc(
        reference,
        [](std::shared_ptr<DcObject> dc, const void* extra) {
            auto* s = static_cast<const EmfStart*>(extra);
            return NewEmfRecorder(std::move(dc), s->frame, s->description);
        },
        &start);
    if (Recorder* rec = Find(hdc); rec && file)
        rec->file = file;
    return hdc;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    Recorder* probe = Find(hdc);
    // A WMF DC is refused here and goes on recording, as in CloseMetaFile.
    if (!probe || !probe->Enhanced())
        return nullptr;
    auto rec = TakeRecorder(hdc);
    std::vector<uint8_t> bytes = rec->Finish();
    bool written = rec->file.empty() || WriteFile(rec->file, bytes);
    rec.reset();
    DeleteDC(hdc);
    return written ? NewEnhMetaFileHandle(std::move(bytes)) : nullptr;
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    if (!data)
        return nullptr;
    // A placeable header is dropped, so stored WMF bytes start at the standard header. The size
    // test comes first because the subtraction below must not wrap.
    size_t skip = (size >= 22 && Reader(data, size).U32(0) == PLACEABLE_KEY) ? 22 : 0;
    const size_t bytes = WinMetafileLength(data + skip, size - skip);
    if (bytes == 0)
        return nullptr;
    // The handle's copy says its own size, whatever the file's header said.
    std::vector<uint8_t> copy(data + skip, data + skip + bytes);
    // Bytes 6 to 9 hold the size in 16-bit words, low byte first: 600 bytes are 300 words, stored
    // as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        copy[size_t(6 + i)] = uint8_t((bytes / 2) >> (8 * i));
    return NewMetaFileHandle(std::move(copy));
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data) {
    auto bits = LookupBits(metafile, false);
    return bits ? CopyOutBytes(bits->bytes, size, data) : 0;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (!data || !ValidEmf(data, size))
        return nullptr;
    // Offset 48 is the header's total byte count. ValidEmf has to pass before it is used as a
    // length; data after that count is not kept.
    size_t bytes = Reader(data, size).U32(48);
    return NewEnhMetaFileHandle(std::vector<uint8_t>(data, data + bytes));
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data) {
    auto bits = LookupBits(metafile, true);
    return bits ? CopyOutBytes(bits->bytes, size, data) : 0;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
    auto bits = LookupBits(metafile, true);
    if (!bits)
        return 0;
    UINT stored =
        std::min<UINT>(Reader(bits->bytes.data(), bits->bytes.size()).U32(4), sizeof(ENHMETAHEADER));
    if (!header)
        return stored;
    UINT n = std::min(size, stored);
    // Clearing first gives defined values to fields an older, shorter header lacks: with an
    // 88-byte header and room for the whole structure, 88 bytes are copied and the rest stay zero.
    std::memset(header, 0, std::min<size_t>(size, sizeof(ENHMETAHEADER)));
    std::memcpy(header, bits->bytes.data(), n);
    return n;
}

HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file) {
    auto bits = LookupBits(metafile, false);
    // The file is written before the handle is made, so a failed write leaves no handle behind.
    if (!bits || (file && !WriteFile(file, bits->bytes)))
        return nullptr;
    return NewMetaFileHandle(bits->bytes);
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* file) {
    auto bits = LookupBits(metafile, true);
    if (!bits || (file && !WriteFile(file, bits->bytes)))
        return nullptr;
    return NewEnhMetaFileHandle(bits->bytes);
}

HMETAFILE GetMetaFile(const char* file) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes) || bytes.size() > UINT32_MAX)
        return nullptr;
    // Going through SetMetaFileBitsEx means a file with a placeable header loads as well as a bare
    // one.
    return SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
}

HENHMETAFILE GetEnhMetaFile(const char* file) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(file, bytes) || bytes.size() > UINT32_MAX)
        return nullptr;
    return SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    return DropHandle(metafile, false) ? TRUE : FALSE;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    return DropHandle(metafile, true) ? TRUE : FALSE;
}

UINT GetPlaceableMetaFileBits(HMETAFILE metafile, const RECT* box, int unitsPerInch, UINT size, BYTE* data) {
    auto bits = LookupBits(metafile, false);
    if (!bits || !box || unitsPerInch <= 0)
        return 0;
    // The header is built for each call and not stored. A size query therefore returns the stored
    // length plus 22.
    std::vector<uint8_t> all = PlaceableHeader(*box, unitsPerInch);
    all.insert(all.end(), bits->bytes.begin(), bits->bytes.end());
    return CopyOutBytes(all, size, data);
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile) {
    lastStats = MetaFilePlayStats{};
    auto bits = LookupBits(metafile, false);
    if (!bits || !LookupDc(hdc))
        return FALSE;
    return PlayWmfBytes(hdc, bits->bytes.data(), bits->bytes.size(), lastStats) ? TRUE : FALSE;
}

BOOL EnumMetaFile(HDC hdc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data) {
    lastStats = MetaFilePlayStats{};
    auto bits = LookupBits(metafile, false);
    if (!bits || !proc || !LookupDc(hdc))
        return FALSE;
    return EnumWmfBytes(hdc, bits->bytes.data(), bits->bytes.size(), proc, data, lastStats) ? TRUE : FALSE;
}

BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* record, UINT objects) {
    // rdSize counts words and includes the record's own three, two for the size and one for the
    // function. Parameters start at byte 6, so a five-word record passes on 4 bytes.
    if (!record || record->rdSize < 3 || !LookupDc(hdc))
        return FALSE;
    PlayWmfRecord(hdc, table, objects, record->rdFunction, reinterpret_cast<const uint8_t*>(record) + 6,
                  size_t(record->rdSize) * 2 - 6);
    return TRUE;
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect) {
    lastStats = MetaFilePlayStats{};
    auto bits = LookupBits(metafile, true);
    if (!bits || !rect || !LookupDc(hdc))
        return FALSE;
    return PlayEmfBytes(hdc, bits->bytes.data(), bits->bytes.size(), *rect, lastStats) ? TRUE : FALSE;
}

MetaFilePlayStats GetLastMetaFilePlayStats() {
    return lastStats;
}

// Converts by playing the enhanced metafile into a temporary WMF DC. Nothing is cached, so asking
// for the size and then fetching the bytes converts twice.
UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data, int mapMode, HDC reference) {
    ENHMETAHEADER h{};
    if (!GetEnhMetaFileHeader(metafile, sizeof h, &h))
        return 0;
    (void)reference;
    HDC wmf = CreateMetaFile(nullptr);
    // The picture in .01 mm units: the frame's own.
    SetMapMode(wmf, mapMode == MM_ANISOTROPIC || mapMode == MM_ISOTROPIC ? mapMode : MM_ANISOTROPIC);
    SetWindowOrgEx(wmf, h.rclFrame.left, h.rclFrame.top, nullptr);
    SetWindowExtEx(wmf, Extent32(h.rclFrame.left, h.rclFrame.right),
                   Extent32(h.rclFrame.top, h.rclFrame.bottom), nullptr);
    // The target rectangle equals the window set above, so the picture fills it exactly.
    RECT rect = h.rclFrame;
    PlayEnhMetaFile(wmf, metafile, &rect);
    HMETAFILE out = CloseMetaFile(wmf);
    UINT n = GetMetaFileBitsEx(out, size, data);
    DeleteMetaFile(out);
    return n;
}

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* picture) {
    HMETAFILE wmf = SetMetaFileBitsEx(size, data);
    if (!wmf)
        return nullptr;
    RECT frame{0, 0, 0, 0};
    // Both extents must be positive; otherwise no frame is passed and the recorder gets null for
    // it.
    bool sized = picture && picture->xExt > 0 && picture->yExt > 0;
    if (sized)
        frame = RECT{0, 0, picture->xExt, picture->yExt};
    HDC emf = CreateEnhMetaFile(reference, nullptr, sized ? &frame : nullptr, nullptr);
    if (sized && (picture->mm == MM_ANISOTROPIC || picture->mm == MM_ISOTROPIC)) {
        // The picture's extent in .01 mm becomes its size on the reference.
        int pxX = GetDeviceCaps(emf, HORZRES), mmX = std::max(1, GetDeviceCaps(emf, HORZSIZE));
        int pxY = GetDeviceCaps(emf, VERTRES), mmY = std::max(1, GetDeviceCaps(emf, VERTSIZE));
        SetMapMode(emf, picture->mm);
        SetViewportExtEx(emf, int(int64_t(picture->xExt) * pxX / (mmX * 100)),
                         int(int64_t(picture->yExt) * pxY / (mmY * 100)), nullptr);
    } else if (picture && picture->mm > 0) {
        // Reached for the other modes, and for these two when no usable extent was given, so only
        // the mode is set.
        SetMapMode(emf, picture->mm);
    }
    BOOL ok = PlayMetaFile(emf, wmf);
    DeleteMetaFile(wmf);
    // The DC is closed even when playing failed, since that is what frees it and its recorder; the
    // half-made metafile is then deleted.
    HENHMETAFILE out = CloseEnhMetaFile(emf);
    if (!ok) {
        DeleteEnhMetaFile(out);
        return nullptr;
    }
    return out;
}

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
    // One start point and three more for each curve: 4, 7 and 10 points are valid, 5 and 6 are
    // not.
    if (!points || count < 4 || (count - 1) % 3 != 0 || !LookupDc(hdc))
        return FALSE;
    // Only an enhanced recorder keeps the curves as curves. A WMF recorder or an ordinary DC gets
    // them flattened to line segments.
    if (Recorder* rec = Find(hdc); rec && rec->Enhanced()) {
        int n = int(count);
        return rec->Poly(PolyKind::Bezier, points, &n, 1);
    }
    std::vector<POINT> line = FlattenBezier(points, count);
    return Polyline(hdc, line.data(), int(line.size()));
}

BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
    auto dc = LookupDc(hdc);
    // The start is the current position, so the count is a plain multiple of three.
    if (!points || count < 3 || count % 3 != 0 || !dc)
        return FALSE;
    if (Recorder* rec = Find(hdc); rec && rec->Enhanced()) {
        int n = int(count);
        return rec->Poly(PolyKind::BezierTo, points, &n, 1);
    }
    std::vector<POINT> all{dc->state.position};
    all.insert(all.end(), points, points + count);
    std::vector<POINT> line = FlattenBezier(all.data(), all.size());
    // The first flattened point is the current position, where PolylineTo begins anyway, so it is
    // left out.
    return PolylineTo(hdc, line.data() + 1, DWORD(line.size() - 1));
}

} // namespace plat
