// Printers and their pages, palettes on the screen, and test access to the
// pixels behind a DC.
#include "Dc.h"
#include "MetafileInternal.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <mutex>

namespace plat::gdi {

namespace {

// Shared by printer DCs and by the calls that configure printers; take the mutex before touching a
// field. A finished page goes either to the sink or into pages, not both. The jobs counter
// supplies StartDoc's return values.
struct PrintSpool {
    std::mutex mutex;
    std::vector<PrinterConfig> printers;
    std::vector<PrintedPage> pages;
    std::function<void(const PrintedPage&)> sink;
    int jobs = 0;
};

// The spool is created on first use and not deleted, so code that runs during static destruction
// can still reach it.
PrintSpool& Spool() {
    static PrintSpool* spool = new PrintSpool;
    return *spool;
}

DeviceInfo PrinterDevice(const PrinterConfig& c) {
    DeviceInfo d;
    d.technology = c.technology;
    d.physicalWidth = c.paperWidth;
    d.physicalHeight = c.paperHeight;
    d.offsetX = c.marginLeft;
    d.offsetY = c.marginTop;
    // The printable area is the paper less its margins: 2550 wide with margins of 75 and 75 gives
    // 2400. Margins that eat up the whole sheet give 1, not zero or a negative size.
    d.width = std::max(1, c.paperWidth - c.marginLeft - c.marginRight);
    d.height = std::max(1, c.paperHeight - c.marginTop - c.marginBottom);
    d.bpp = c.bitsPerPixel;
    d.dpiX = c.dpiX;
    d.dpiY = c.dpiY;
    d.printer = c.name;
    return d;
}

} // namespace

// Returns null unless a printer with exactly this name is configured. The configuration is copied
// under the lock, so a later AddPrinter or RemoveAllPrinters does not alter a DC already made.
std::shared_ptr<DcObject> CreatePrinterDc(const std::string& name, bool info) {
    PrinterConfig config;
    {
        PrintSpool& s = Spool();
        std::lock_guard lock(s.mutex);
        auto it = std::find_if(s.printers.begin(), s.printers.end(),
                               [&](const PrinterConfig& p) { return p.name == name; });
        if (it == s.printers.end())
            return nullptr;
        config = *it;
    }
    auto dc = std::make_shared<DcObject>();
    // An Info DC carries the same device data, but StartDoc turns it away because it accepts only
    // DcType::Printer.
    dc->type = info ? DcType::Info : DcType::Printer;
    dc->device = PrinterDevice(config);
    // The page surface spans the whole sheet, so the origin is moved to the corner of the
    // printable area, the same corner StartPrinterPage uses for the visible region.
    dc->origin = POINT{config.marginLeft, config.marginTop};
    DcState st;
    st.pen = std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN));
    st.brush = std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH));
    st.font = std::static_pointer_cast<FontObject>(StockObject(DEVICE_DEFAULT_FONT));
    st.palette = DefaultPalette();
    SelectState(*dc, std::move(st));
    return dc;
}

namespace {

// Gives the DC a surface for one page. A failure returns before the DC is changed, so StartPage
// has nothing to undo.
bool StartPrinterPage(DcObject& dc) {
    const DeviceInfo& d = dc.device;
    auto s = Surface::Create(d.physicalWidth, d.physicalHeight, d.bpp);
    if (!s)
        return false;
    // White is encoded by the surface itself, so the fill holds at whatever depth the printer has.
    uint32_t white = s->Encode(RGB(255, 255, 255));
    Ink ink;
    ink.value = white;
    for (int y = 0; y < s->Height(); ++y)
        FillSpan(*s, y, 0, s->Width(), ink, R2_COPYPEN);
    auto bm = std::make_shared<BitmapObject>();
    bm->surface = std::move(s);
    dc.target = bm;
    dc.visible =
        Region::FromRect(d.offsetX, d.offsetY, int64_t(d.offsetX) + d.width, int64_t(d.offsetY) + d.height);
    return true;
}

// Needs the target set by StartPrinterPage and does not check for it; EndPage guards this with
// inPage.
void FinishPrinterPage(DcObject& dc) {
    const Surface& s = *dc.target->surface;
    PrintedPage page;
    page.printer = dc.device.printer;
    page.document = dc.docName;
    // StartDoc resets the counter to 0, so the first page of each document is number 1.
    page.number = ++dc.pageNumber;
    page.width = s.Width();
    page.height = s.Height();
    page.pixels.resize(size_t(s.Width()) * size_t(s.Height()));
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            page.pixels[size_t(y) * size_t(s.Width()) + size_t(x)] = s.Decode(s.Get(x, y));
    // This drops the DC's hold on the page surface. The reference s may dangle from here on, so
    // the pixels have to be copied out before it.
    dc.target.reset();
    PrintSpool& spool = Spool();
    std::function<void(const PrintedPage&)> sink;
    {
        std::lock_guard lock(spool.mutex);
        // The sink is copied under the lock and called after it is released, because a sink that
        // calls TakePrintedPages would otherwise deadlock on the mutex. The page is moved away
        // only when there is no sink, so the sink receives it whole.
        sink = spool.sink;
        if (!sink)
            spool.pages.push_back(std::move(page));
    }
    if (sink)
        sink(page);
}

// True marks a system palette slot that RealizePalette has claimed. One set of flags serves all
// DCs, as they share one system palette.
struct SystemPaletteUse {
    std::vector<bool> used = std::vector<bool>(256, false);
};

SystemPaletteUse& PaletteUse() {
    static SystemPaletteUse* use = new SystemPaletteUse;
    return *use;
}

// The static colours are the first ten and last ten of 256 slots, 0 to 9 and 246 to 255, which
// leaves 236 to hand out.
bool IsStaticSlot(size_t i) {
    return i < 10 || i >= 246;
}

} // namespace

} // namespace plat::gdi

namespace plat {

using namespace gdi;

void AddPrinter(const PrinterConfig& config) {
    PrintSpool& s = Spool();
    std::lock_guard lock(s.mutex);
    PrinterConfig c = config;
    // Zero or negative resolutions and paper sizes become 1, and a paper side stops at 65536, so a
    // page surface is never asked for with an empty side.
    c.dpiX = std::clamp(c.dpiX, 1, 10000);
    c.dpiY = std::clamp(c.dpiY, 1, 10000);
    c.paperWidth = std::clamp(c.paperWidth, 1, 1 << 16);
    c.paperHeight = std::clamp(c.paperHeight, 1, 1 << 16);
    auto it = std::find_if(s.printers.begin(), s.printers.end(),
                           [&](const PrinterConfig& p) { return p.name == c.name; });
    // The name is the key: adding a printer again replaces its settings in place and keeps its
    // position in the list.
    if (it != s.printers.end())
        *it = c;
    else
        s.printers.push_back(c);
}

void RemoveAllPrinters() {
    PrintSpool& s = Spool();
    std::lock_guard lock(s.mutex);
    s.printers.clear();
}

std::vector<PrinterConfig> ConfiguredPrinters() {
    PrintSpool& s = Spool();
    std::lock_guard lock(s.mutex);
    return s.printers;
}

std::vector<PrintedPage> TakePrintedPages() {
    PrintSpool& s = Spool();
    std::lock_guard lock(s.mutex);
    std::vector<PrintedPage> pages;
    // Swapping empties the spool in the same locked step, so each page is handed out once.
    pages.swap(s.pages);
    return pages;
}

// An empty function brings back queueing. Pages already queued are not sent to a new sink; they
// wait for TakePrintedPages.
void SetPrintedPageSink(std::function<void(const PrintedPage&)> sink) {
    PrintSpool& s = Spool();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

int StartDoc(HDC hdc, const DOCINFO* info) {
    auto dc = LookupDc(hdc);
    if (!dc || dc->type != DcType::Printer || dc->inDoc)
        return 0;
    dc->inDoc = true;
    dc->pageNumber = 0;
    dc->docName = info && info->lpszDocName ? info->lpszDocName : "";
    PrintSpool& s = Spool();
    std::lock_guard lock(s.mutex);
    // Job numbers start at 1 and run across all printers, so 0 is left to mean failure.
    return ++s.jobs;
}

int StartPage(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc || !dc->inDoc || dc->inPage)
        return 0;
    if (!StartPrinterPage(*dc))
        return 0;
    // Set only once the surface exists, since EndPage takes inPage as proof that there is a target
    // to read.
    dc->inPage = true;
    return 1;
}

int EndPage(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc || !dc->inPage)
        return 0;
    FinishPrinterPage(*dc);
    dc->inPage = false;
    return 1;
}

int EndDoc(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc || !dc->inDoc)
        return 0;
    // A page still open is finished and delivered here, so ending the document does not lose it.
    if (dc->inPage)
        EndPage(hdc);
    dc->inDoc = false;
    return 1;
}

int AbortDoc(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc || !dc->inDoc)
        return 0;
    // The open page is dropped without reaching the spool. Pages that EndPage has finished were
    // delivered already and are not recalled.
    dc->target.reset();
    dc->inPage = false;
    dc->inDoc = false;
    return 1;
}

// Palettes in a DC.

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background) {
    // Recording comes before the handles are looked up, so the selection is recorded even when the
    // call then returns null.
    if (auto* rec = gdi::meta::Find(hdc))
        rec->SelectPalette(palette);
    (void)background;
    auto dc = LookupDc(hdc);
    auto p = LookupPalette(palette);
    if (!dc || !p)
        return nullptr;
    auto old = dc->state.palette;
    Reselect(dc->state.palette, p);
    return HandleOf<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::RealizePalette, {});
    auto dc = LookupDc(hdc);
    if (!dc)
        return GDI_ERROR;
    if (!dc->device.paletteDevice || !dc->state.palette || dc->state.palette->stock)
        return 0;
    // Each entry finds its colour among the system palette's entries, or a
    // free slot; the 20 static colours never change.
    std::vector<RGBQUAD>& sys = SystemPalette();
    SystemPaletteUse& use = PaletteUse();
    UINT mapped = 0;
    for (const PALETTEENTRY& e : dc->state.palette->entries) {
        bool found = false;
        for (size_t i = 0; i < 256 && !found; ++i) {
            // Only static or claimed slots count as a match, because the colour in a free slot may
            // be overwritten by a later entry. PC_NOCOLLAPSE skips the match, so that entry asks
            // for a slot of its own.
            if ((IsStaticSlot(i) || use.used[i]) && !(e.peFlags & PC_NOCOLLAPSE) &&
                sys[i].rgbRed == e.peRed && sys[i].rgbGreen == e.peGreen && sys[i].rgbBlue == e.peBlue)
                found = true;
        }
        // The lowest free slot is claimed. Once all 236 are taken, an unmatched entry stays
        // unmapped and is left out of the result.
        for (size_t i = 10; i < 246 && !found; ++i) {
            if (!use.used[i]) {
                use.used[i] = true;
                sys[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
                found = true;
            }
        }
        if (found)
            ++mapped;
    }
    // A DIB section keeps the colour table it was made with; other 8-bit surfaces follow the
    // system palette.
    if (Surface* s = dc->DrawSurface(); s && s->Bpp() == 8 && !s->dibSection)
        s->SetColors(sys);
    return mapped;
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
    Context ctx;
    if (!OpenContext(hdc, ctx))
        return CLR_INVALID;
    // Encoding and then decoding shows which colour the surface would really hold for the one
    // asked.
    return ctx.target.surface->Decode(ctx.Encode(color));
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
    auto dc = LookupDc(hdc);
    if (!dc || !dc->device.paletteDevice)
        return 0;
    if (!entries)
        return 256;
    const std::vector<RGBQUAD>& sys = SystemPalette();
    UINT n = 0;
    // The range is cut at the end of the palette: start 250 with count 10 fills 6 entries, and a
    // start of 256 or more fills none.
    for (UINT i = start; i < 256 && n < count; ++i, ++n)
        entries[n] = PALETTEENTRY{sys[i].rgbRed, sys[i].rgbGreen, sys[i].rgbBlue, 0};
    return n;
}

// Test access.

SurfaceSize GetSurfaceSize(HDC hdc) {
    auto dc = LookupDc(hdc);
    const Surface* s = dc ? dc->DrawSurface() : nullptr;
    if (!s)
        return SurfaceSize{};
    return SurfaceSize{s->Width(), s->Height(), s->Bpp()};
}

COLORREF GetSurfacePixel(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    const Surface* s = dc ? dc->DrawSurface() : nullptr;
    // Coordinates are surface pixels from the top left, with no mapping or origin applied.
    if (!s || x < 0 || y < 0 || x >= s->Width() || y >= s->Height())
        return CLR_INVALID;
    return s->Decode(s->Get(x, y));
}

namespace {

// A null surface returns false and leaves both outputs as they were. Otherwise pixel (x, y) lands
// at y * width + x, whatever the row order in memory.
bool ReadPixels(const Surface* s, std::vector<COLORREF>& pixels, SurfaceSize& size) {
    if (!s)
        return false;
    size = SurfaceSize{s->Width(), s->Height(), s->Bpp()};
    pixels.resize(size_t(s->Width()) * size_t(s->Height()));
    for (int y = 0; y < s->Height(); ++y)
        for (int x = 0; x < s->Width(); ++x)
            pixels[size_t(y) * size_t(s->Width()) + size_t(x)] = s->Decode(s->Get(x, y));
    return true;
}

} // namespace

bool ReadSurface(HDC hdc, std::vector<COLORREF>& pixels, SurfaceSize& size) {
    auto dc = LookupDc(hdc);
    return ReadPixels(dc ? dc->DrawSurface() : nullptr, pixels, size);
}

bool ReadBitmap(HBITMAP bitmap, std::vector<COLORREF>& pixels, SurfaceSize& size) {
    auto bm = LookupBitmap(bitmap);
    return ReadPixels(bm ? bm->surface.get() : nullptr, pixels, size);
}

} // namespace plat
