// Math text on a drawing handle: the text interface over the handle, and the
// operations that parse a label into runs and draw, measure or count them.
// The parser library is not linked: it is loaded the first time a text is
// parsed, and its classes are reached through the few entries looked up then.
#include <drawcore/GDCTextIF.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include <drawcore/Fonts.h>
#include <formulet/MTXContext.h>
#include <formulet/MTXSubString.h>
#include <platform/base/Library.h>
#include <toolbase/Error.h>

#include "Internal.h"

using hvs::CMTXContext;
using hvs::CMTXSubStringList;

// ---- the text interface ---------------------------------------------------------

CGDCTextIF::CGDCTextIF(_GDC* gdc) {
    m_gdc.SetHGDC(gdc);
}

CGDCTextIF::~CGDCTextIF() {
    m_gdc.SetHGDC(nullptr);
}

void CGDCTextIF::SetColor(unsigned long color) {
    m_gdc.SetTextColor(static_cast<uint32_t>(color));
}
unsigned long CGDCTextIF::GetColor() {
    return m_gdc.GetTextColor();
}
void CGDCTextIF::SetFace(const char* face) {
    m_gdc.SetTextFace(face);
}
int CGDCTextIF::GetFace(char* buffer) {
    return m_gdc.GetTextFace(buffer);
}

// The parser's attributes are fields of three words of the handle; a setter
// clears only its own field before it puts the value in.
void CGDCTextIF::SetWeight(unsigned int weight) {
    m_gdc.SetTextAttributes(static_cast<int>(weight | (m_gdc.GetTextAttributes() & ~0xFu)));
}
unsigned int CGDCTextIF::GetWeight() {
    return m_gdc.GetTextAttributes() & 0xFu;
}
void CGDCTextIF::SetStyle(unsigned int style) {
    m_gdc.SetTextAttributes(static_cast<int>((m_gdc.GetTextAttributes() & ~0xF0u) | (style << 4)));
}
unsigned int CGDCTextIF::GetStyle() {
    return (static_cast<unsigned>(m_gdc.GetTextAttributes()) >> 4) & 0xFu;
}
void CGDCTextIF::SetCharset(unsigned int charset) {
    m_gdc.SetTextAttributes(static_cast<int>((m_gdc.GetTextAttributes() & ~0x700u) | (charset << 8)));
}
unsigned int CGDCTextIF::GetCharset() {
    return (static_cast<unsigned>(m_gdc.GetTextAttributes()) >> 8) & 7u;
}
void CGDCTextIF::SetPitch(unsigned int pitch) {
    m_gdc.SetTextPitchAndFamily(static_cast<int>(pitch | (m_gdc.GetTextPitchAndFamily() & ~3u)));
}
unsigned int CGDCTextIF::GetPitch() {
    return m_gdc.GetTextPitchAndFamily() & 3u;
}
void CGDCTextIF::SetFamily(unsigned int family) {
    m_gdc.SetTextPitchAndFamily(static_cast<int>((m_gdc.GetTextPitchAndFamily() & ~0xF0u) | (family << 4)));
}
unsigned int CGDCTextIF::GetFamily() {
    return (static_cast<unsigned>(m_gdc.GetTextPitchAndFamily()) >> 4) & 0xFu;
}
void CGDCTextIF::SetHorizAlignment(unsigned int alignment) {
    m_gdc.SetTextAlignment(static_cast<int>((m_gdc.GetTextAlignment() & ~0xFF00u) | (alignment << 8)));
}
unsigned int CGDCTextIF::GetHorizAlignment() {
    return (static_cast<unsigned>(m_gdc.GetTextAlignment()) >> 8) & 0xFFu;
}
void CGDCTextIF::SetVertAlignment(unsigned int alignment) {
    m_gdc.SetTextAlignment(static_cast<int>(alignment | (m_gdc.GetTextAlignment() & ~0xFFu)));
}
unsigned int CGDCTextIF::GetVertAlignment() {
    return m_gdc.GetTextAlignment() & 0xFFu;
}
void CGDCTextIF::SetHeight(double height) {
    m_gdc.SetTextHeight(height);
}
double CGDCTextIF::GetHeight() {
    return m_gdc.GetTextHeight();
}

void CGDCTextIF::PreserveState() {
    _TXTSTATE state{};
    state.height = m_gdc.GetTextHeight();
    state.alignment = m_gdc.GetTextAlignment();
    if (m_gdc.GetTextFace(nullptr) > static_cast<int>(sizeof state.face) - 1) {
        HVLockErrorSourceInfo(__FILE__, __LINE__);
        drawcore::ImaThrowException(HVException::INTERNAL_INCONSISTENCY);
    }
    m_gdc.GetTextFace(state.face);
    state.attributes = m_gdc.GetTextAttributes();
    state.pitchAndFamily = m_gdc.GetTextPitchAndFamily();
    state.colour = m_gdc.GetTextColor();
    try {
        m_states.push_back(state);
    } catch (const std::bad_alloc&) {
        HVLockErrorSourceInfo(__FILE__, __LINE__);
        drawcore::ImaThrowException(HVException::OUT_OF_GLOBAL_MEMORY);
    }
}

void CGDCTextIF::RestoreState() {
    if (m_states.empty()) {
        HVLockErrorSourceInfo(__FILE__, __LINE__);
        drawcore::ImaThrowException(HVException::INTERNAL_INCONSISTENCY);
    }
    _TXTSTATE state = m_states.back();
    m_states.pop_back();
    m_gdc.SetTextHeight(state.height);
    m_gdc.SetTextAlignment(state.alignment);
    m_gdc.SetTextFace(state.face);
    m_gdc.SetTextAttributes(state.attributes);
    m_gdc.SetTextPitchAndFamily(state.pitchAndFamily);
    m_gdc.SetTextColor(state.colour);
}

void CGDCTextIF::GetBounds(const char* text, hvs::tagGRECT& box) {
    m_gdc.GetTextBounds(text, box);
}
void CGDCTextIF::GetExtent(const char* text, hvs::tagGPOINT& extent) {
    m_gdc.GetTextExtent(text, extent);
}
// The handle's metrics record has the fields of the parser's, in its order;
// when the handle has none the caller's record keeps what it held.
void CGDCTextIF::GetMetrics(_TXTMETRICS& metrics) {
    _IMAMETRICS local;
    static_assert(sizeof local == sizeof metrics);
    std::memcpy(&local, &metrics, sizeof local);
    m_gdc.GetTextMetrics(local);
    std::memcpy(&metrics, &local, sizeof local);
}
bool CGDCTextIF::Draw(const hvs::GPoint2& position, const char* text) {
    return m_gdc.TextOut(position, text);
}

// ---- the parser, loaded on first use ---------------------------------------

namespace drawcore {

namespace {

// The parser's entries: its constructors, destructors and members, called
// with the object first. The context's destructor is virtual and reached
// through the object itself.
struct FormuletEntries {
    void (*NewContext)(CMTXContext*, hvs::HVTextIF&, double, unsigned short);
    int (*Parse)(CMTXContext*, const char*, CMTXSubStringList&);
    hvs::tagGPOINT (*CalcLeftBaseline)(CMTXContext*, const hvs::tagGPOINT&);
    void (*NewList)(CMTXSubStringList*);
    void (*DeleteList)(CMTXSubStringList*);
    int (*GetNumItems)(const CMTXSubStringList*);
    hvs::CMTXSubString* (*GetItemPtr)(const CMTXSubStringList*, int);
    bool (*Draw)(const CMTXSubStringList*, hvs::HVTextIF&, const hvs::GPoint2&);
};

// The parser's soname, which the build gives: the file an installed tree
// holds without the development link.
constexpr const char* kFormuletModule = HV_FORMULET_MODULE;

struct EntryName {
    const char* symbol;
    size_t offset;
};

const EntryName kEntryNames[] = {
    {"_ZN3hvs11CMTXContextC1ERNS_8HVTextIFEdt", offsetof(FormuletEntries, NewContext)},
    {"_ZN3hvs11CMTXContext5ParseEPKcRNS_17CMTXSubStringListE", offsetof(FormuletEntries, Parse)},
    {"_ZN3hvs11CMTXContext16CalcLeftBaselineERKNS_9tagGPOINTE", offsetof(FormuletEntries, CalcLeftBaseline)},
    {"_ZN3hvs17CMTXSubStringListC1Ev", offsetof(FormuletEntries, NewList)},
    {"_ZN3hvs17CMTXSubStringListD1Ev", offsetof(FormuletEntries, DeleteList)},
    {"_ZNK3hvs17CMTXSubStringList11GetNumItemsEv", offsetof(FormuletEntries, GetNumItems)},
    {"_ZNK3hvs17CMTXSubStringList10GetItemPtrEi", offsetof(FormuletEntries, GetItemPtr)},
    {"_ZNK3hvs17CMTXSubStringList4DrawERNS_8HVTextIFERKNS_7GPoint2E", offsetof(FormuletEntries, Draw)},
};

bool LoadFormulet(FormuletEntries& entries) {
    plat::ModuleHandle module = plat::DelayLoadModule(LibraryModule(), kFormuletModule);
    if (!module)
        return false;
    for (const EntryName& e : kEntryNames) {
        void* address = plat::GetProcAddress(module, e.symbol);
        if (!address) {
            ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
            return false;
        }
        std::memcpy(reinterpret_cast<char*>(&entries) + e.offset, &address, sizeof address);
    }
    return true;
}

// Null when the parser cannot be had; the loader has told the user why.
const FormuletEntries* Formulet() {
    static FormuletEntries entries{};
    static bool loaded = false;
    if (!loaded)
        loaded = LoadFormulet(entries);
    return loaded ? &entries : nullptr;
}

constexpr const char* kMathTextError = "*** Math Text Error ***";
constexpr unsigned short kAllOptions =
    CMTXContext::OPT_BOXES | CMTXContext::OPT_EXTENTS | CMTXContext::OPT_REPORT_ERRORS;
constexpr uint16_t kMeasureOptions = CMTXContext::OPT_BOXES | CMTXContext::OPT_EXTENTS;

// One parse on a handle: the interface, the context over it and the run
// list, destroyed in the reverse order on every way out.
class MathTextParse {
public:
    MathTextParse(const FormuletEntries& f, _GDC* gdc, uint16_t options) : f_(f), textIF_(gdc) {
        f_.NewContext(Context(), textIF_, gdc->text.charsPerTab, kAllOptions);
        contextMade_ = true;
        Context()->ClearOptions(kAllOptions);
        Context()->SetOptions(options);
        f_.NewList(List());
        listMade_ = true;
    }
    ~MathTextParse() {
        if (listMade_)
            f_.DeleteList(List());
        if (contextMade_)
            Context()->~CMTXContext();
    }
    MathTextParse(const MathTextParse&) = delete;
    MathTextParse& operator=(const MathTextParse&) = delete;

    // Parses into an emptied list.
    bool Parse(const char* text) {
        listMade_ = false;
        f_.DeleteList(List());
        f_.NewList(List());
        listMade_ = true;
        return f_.Parse(Context(), text, *List()) == CMTXContext::MTX_OK;
    }
    CMTXContext* Context() { return std::launder(reinterpret_cast<CMTXContext*>(context_)); }
    CMTXSubStringList* List() { return std::launder(reinterpret_cast<CMTXSubStringList*>(list_)); }
    CGDCTextIF& TextIF() { return textIF_; }
    const FormuletEntries& Entries() const { return f_; }

private:
    const FormuletEntries& f_;
    CGDCTextIF textIF_;
    alignas(CMTXContext) unsigned char context_[sizeof(CMTXContext)];
    alignas(CMTXSubStringList) unsigned char list_[sizeof(CMTXSubStringList)];
    bool contextMade_ = false;
    bool listMade_ = false;
};

bool ValidText(_GDC* gdc, const void* text) {
    if (gdc && text)
        return true;
    if (gdc)
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return false;
}

int32_t MTXTextOut(GDCHANDLE h, const hvs::tagGPOINT* anchor, const char* text, const hvs::tagGRECT*) {
    _GDC* gdc = CheckGDC(h);
    if (!ValidText(gdc, text) || !ValidText(gdc, anchor))
        return 0;
    const FormuletEntries* f = Formulet();
    if (!f)
        return 0;
    MathTextParse parse(*f, gdc, kMeasureOptions);
    if (!parse.Parse(text)) {
        // Once more with reports on, so the user hears of the error once;
        // then the error text stands in for the label.
        parse.Context()->SetOptions(CMTXContext::OPT_REPORT_ERRORS);
        parse.Parse(text);
        if (!parse.Parse(kMathTextError))
            return 0;
    }
    hvs::tagGPOINT baseline = f->CalcLeftBaseline(parse.Context(), *anchor);
    parse.TextIF().PreserveState();
    bool drawn = f->Draw(parse.List(), parse.TextIF(), hvs::GPoint2(baseline));
    parse.TextIF().RestoreState();
    return drawn ? 1 : 0;
}

int32_t MTXGetTextBounds(GDCHANDLE h, const char* text, hvs::tagGRECT* bounds, hvs::tagGRECT* runs) {
    _GDC* gdc = CheckGDC(h);
    if (!ValidText(gdc, text))
        return 0;
    const FormuletEntries* f = Formulet();
    if (!f)
        return 0;
    MathTextParse parse(*f, gdc, kMeasureOptions);
    bool parsed = parse.Parse(text);
    if (!parsed && !parse.Parse(kMathTextError))
        return 0;
    if (bounds)
        *bounds = parse.Context()->GetBBox();
    // The error text's runs are not the label's: the caller sized the boxes
    // for the label.
    if (runs && parsed) {
        int n = f->GetNumItems(parse.List());
        for (int i = 0; i < n; ++i)
            runs[i] = f->GetItemPtr(parse.List(), i)->GetBBox();
    }
    return 1;
}

int32_t MTXGetTextExtent(GDCHANDLE h, const char* text, hvs::tagGPOINT* extent) {
    _GDC* gdc = CheckGDC(h);
    if (!ValidText(gdc, text) || !ValidText(gdc, extent))
        return 0;
    const FormuletEntries* f = Formulet();
    if (!f)
        return 0;
    MathTextParse parse(*f, gdc, kMeasureOptions);
    if (!parse.Parse(text)) {
        CGDC errorText;
        errorText.SetHGDC(gdc);
        bool ok = errorText.GetTextExtent(kMathTextError, *extent);
        errorText.SetHGDC(nullptr);
        return ok ? 1 : 0;
    }
    hvs::tagGRECT box = parse.Context()->GetBBox();
    extent->x = parse.Context()->GetHorizontalExtent();
    extent->y = std::fabs(box.bottom - box.top);
    return 1;
}

int32_t MTXGetSubStringCount(GDCHANDLE h, const char* text, int32_t* count) {
    _GDC* gdc = CheckGDC(h);
    if (!ValidText(gdc, text) || !ValidText(gdc, count))
        return 0;
    const FormuletEntries* f = Formulet();
    if (!f)
        return 0;
    MathTextParse parse(*f, gdc, 0);
    if (!parse.Parse(text)) {
        *count = 0;
        return 0;
    }
    *count = f->GetNumItems(parse.List());
    return 1;
}

constexpr double kDefaultCharsPerTab = 10.0;

int32_t MTXSetTabStops(GDCHANDLE h, int32_t count, double* stops) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (count != 1) {
        gdc->text.charsPerTab = kDefaultCharsPerTab;
        return 1;
    }
    if (!ValidText(gdc, stops))
        return 0;
    gdc->text.charsPerTab = stops[0];
    return 1;
}

} // namespace

void FillMathTextSlots(IMAFNTAB& t) {
    t.MTXTextOut = MTXTextOut;
    t.MTXGetTextExtent = MTXGetTextExtent;
    t.MTXGetTextBounds = MTXGetTextBounds;
    t.MTXGetSubStringCount = MTXGetSubStringCount;
    t.MTXSetTabStops = MTXSetTabStops;
}

} // namespace drawcore
