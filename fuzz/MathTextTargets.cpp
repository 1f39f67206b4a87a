// widgetry's math text from outside: the archive record (which the template
// library and the clipboard's private blocks carry) and markup text. A
// record that loads must store and load back to the same bytes and lay out;
// a damaged one must end in the framework's archive exception with the
// target array untouched. Markup is built, laid out, hit-tested and drawn on
// a context with a fixed test font, so no font files or drawcore are needed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <platform/mfc/Afx.h>
#include <widgetry/HvcDC.h>
#include <widgetry/MathText.h>

namespace {

// Half the height a character, a box from one height above the baseline to
// a quarter below; everything drawn is dropped.
class TestFontDC : public hvc::HvcDC {
public:
    bool SetTextFace(const char*) override { return true; }
    bool SetTextPitchAndFamily(int) override { return true; }
    bool SetTextHeight(double h) override {
        height_ = std::isfinite(h) ? h : 0;
        return true;
    }
    bool SetTextColor(uint32_t) override { return true; }
    bool SetTextAlignment(int) override { return true; }
    bool SetTextAttributes(int) override { return true; }
    bool GetTextBounds(const char* text, hvs::tagGRECT& b) const override {
        b = {0, -height_, double(std::strlen(text)) * height_ / 2, height_ / 4};
        return true;
    }
    bool GetGlyphMetrics(unsigned, _IMAGLYPHMETRICS& m) const override {
        m = {};
        m.advance = height_ / 2;
        return true;
    }
    void GetCTM(hvs::tagGMAT3& m) const override {
        std::memset(&m, 0, sizeof m);
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1;
    }
    bool TextOut(const hvs::tagGPOINT&, const char*) const override { return true; }
    bool MTXGetSubStringCount(const char*, int* count) const override {
        *count = 1;
        return true;
    }
    bool SetLineWidth(int) override { return true; }
    int GetLineWidth() const override { return 1; }
    bool SetLineColor(uint32_t) override { return true; }
    bool SetLineStyle(int) override { return true; }
    bool SetLineEndStyle(int, int) override { return true; }
    bool Polyline(const hvs::tagGPOINT*, int) const override { return true; }
    using hvc::HvcDC::Rectangle;
    bool Rectangle(const hvs::tagGRECT&) const override { return true; }
    bool SetFillStyle(int) override { return true; }
    bool SetFillColor(uint32_t) override { return true; }
    bool SetFillBkColor(uint32_t) override { return true; }
    bool SetFillBkMode(int) override { return true; }

private:
    double height_ = 12;
};

[[maybe_unused]] std::string Stored(hvc::CMTXArray& a) {
    plat::CMemFile file;
    {
        plat::CArchive ar(&file, plat::CArchive::store);
        a.Serialize(ar);
    }
    std::string bytes(size_t(file.GetLength()), '\0');
    file.SeekToBegin();
    file.Read(bytes.data(), plat::UINT(bytes.size()));
    return bytes;
}

[[maybe_unused]] bool Load(hvc::CMTXArray& a, std::string bytes) {
    plat::CMemFile file(reinterpret_cast<plat::BYTE*>(bytes.data()), plat::UINT(bytes.size()));
    try {
        plat::CArchive ar(&file, plat::CArchive::load, 256);
        a.Serialize(ar);
    } catch (plat::CArchiveException* e) {
        e->Delete();
        return false;
    }
    return true;
}

// Lays the text out and walks what the editor would.
void Exercise(hvc::CMTXArray& a) {
    TestFontDC dc;
    a.CalcBounds(dc, -1, -1);
    a.CalcPositions(dc, {0, 0}, true);
    int index = 0;
    a.HitTest(plat::CPoint(5, 5), {0, 0}, plat::CSize(0, 0), index, nullptr, nullptr);
    if (index < 0 || index >= std::max<plat::INT_PTR>(a.GetSize(), 1))
        std::abort();
    a.Draw(dc, {0, 0}, true);
    a.DrawSubBoxes(dc, {0, 0}, plat::CSize(0, 0), true);
    a.NextWord(index);
    a.PrevWord(index);
    a.GetTextString(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_MATHTEXT_RECORD)
    hvc::CMTXArray a;
    a.SetAnchorPt({1, 2});
    if (!Load(a, input)) {
        // Nothing of a damaged record is kept.
        if (a.GetSize() != 0 || a.GetAnchorPt().x != 1)
            std::abort();
        return 0;
    }
    const std::string again = Stored(a);
    hvc::CMTXArray b;
    if (!Load(b, again) || Stored(b) != again)
        std::abort();
    Exercise(a);
#else
    TestFontDC dc;
    hvc::FONTITEM font{};
    std::strcpy(font.face, "Arial");
    hvc::FONTBUNDLE bundle{};
    bundle.flags = uint16_t(size > 0 ? data[0] : 4);
    bundle.height = 12;
    hvc::CMTXArray a;
    a.Build(dc, input.c_str(), font, bundle, true);
    Exercise(a);
    a.Build(dc, input.c_str(), font, bundle, false);
    Exercise(a);
#endif
    return 0;
}
