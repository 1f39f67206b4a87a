// Math texts at the sizes an editor meets: building and laying out 100,000
// characters in 1,000 lines, hit-testing that text, a keystroke's work at
// 10,000 characters (the undo copy as the editor keeps it, one inserted
// character and the layout again), drawing that text, and the memory 50 undo
// copies of it hold.
// Measured on a fixed test font, so the figures are the model's own cost
// without a font engine under it.
#include <benchmark/benchmark.h>

#include "HeapInUse.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <widgetry/HvcDC.h>
#include <widgetry/MathText.h>

namespace {

// Every character advances half the height; nothing is drawn anywhere.
class TestFontDC : public hvc::HvcDC {
public:
    bool SetTextFace(const char*) override { return true; }
    bool SetTextPitchAndFamily(int) override { return true; }
    bool SetTextHeight(double h) override {
        height_ = h;
        return true;
    }
    double GetTextHeight() const override { return height_; }
    bool SetTextColor(uint32_t) override { return true; }
    bool SetTextAlignment(int) override { return true; }
    bool SetTextAttributes(int) override { return true; }
    bool GetTextBounds(const char* text, hvs::tagGRECT& b) const override {
        int n = 0;
        for (const char* p = text; *p; ++p)
            n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        b = {0, -height_, n * height_ / 2, height_ / 4};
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
    bool TextOut(const hvs::tagGPOINT&, const char* text) const override {
        benchmark::DoNotOptimize(text);
        return true;
    }
    bool MTXGetSubStringCount(const char* text, int* count) const override {
        *count = int(std::strlen(text));
        return true;
    }
    bool SetLineWidth(int) override { return true; }
    int GetLineWidth() const override { return 0; }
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

hvc::FONTITEM Face() {
    hvc::FONTITEM f{};
    std::strncpy(f.face, "Arial", sizeof f.face - 1);
    f.attributes = 4;
    return f;
}

hvc::FONTBUNDLE Bundle() {
    hvc::FONTBUNDLE b{};
    b.flags = 4;
    b.height = 12;
    return b;
}

// Lines of plain words with a superscript and a coloured group now and then,
// about `characters` characters in `lines` lines.
std::string Markup(int characters, int lines) {
    const int perLine = characters / lines;
    std::string text;
    for (int l = 0; l < lines; ++l) {
        if (l > 0)
            text += "\r\n";
        int n = 0;
        while (n < perLine) {
            if (n % 40 == 20) {
                text += "x\\up50 2\\dn50 {\\red ab}";
                n += 4;
            } else {
                text += "word ";
                n += 5;
            }
        }
    }
    return text;
}

void Lay(hvc::CMTXArray& a, TestFontDC& dc) {
    a.CalcBounds(dc, -1, -1);
    a.CalcPositions(dc, a.GetAnchorPos({0, 0}, false), true);
}

// What the editor keeps for one undo: the text without its selection, as
// its record.
hvc::CMTXArray::Snapshot UndoCopy(const hvc::CMTXArray& a) {
    hvc::CMTXArray copy = a;
    copy.DeselectAll();
    return copy.TakeSnapshot();
}

// At 10,000 and 100,000 characters, 100 a line, to show how the cost grows.
void BM_BuildAndLayOut(benchmark::State& state) {
    const int characters = int(state.range(0));
    const std::string text = Markup(characters, characters / 100);
    TestFontDC dc;
    for (auto _ : state) {
        hvc::CMTXArray a;
        a.Build(dc, text.c_str(), Face(), Bundle(), true);
        benchmark::DoNotOptimize(a.GetSize());
    }
}
BENCHMARK(BM_BuildAndLayOut)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state) {
    TestFontDC dc;
    hvc::CMTXArray a;
    const int characters = int(state.range(0));
    a.Build(dc, Markup(characters, characters / 100).c_str(), Face(), Bundle(), true);
    const plat::CRect box = a.GetRect();
    int step = 0;
    for (auto _ : state) {
        // Points spread over the whole text, the last lines included.
        const int x = box.left + (step * 7919) % std::max(1, int(box.Width()));
        const int y = box.top + (step * 104729) % std::max(1, int(box.Height()));
        ++step;
        int index = 0;
        benchmark::DoNotOptimize(
            a.HitTest(plat::CPoint(x, y), {0, 0}, plat::CSize(0, 0), index, nullptr, nullptr));
    }
}
BENCHMARK(BM_HitTest)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_Keystroke(benchmark::State& state) {
    TestFontDC dc;
    hvc::CMTXArray a;
    a.Build(dc, Markup(10'000, 100).c_str(), Face(), Bundle(), true);
    hvc::CMTXElement typed = a[1];
    std::vector<hvc::CMTXArray::Snapshot> undo;
    for (auto _ : state) {
        undo.push_back(UndoCopy(a));
        a.InsertAt(a.GetSize() / 2, typed);
        Lay(a, dc);
        state.PauseTiming();
        a.RemoveAt(a.GetSize() / 2);
        if (undo.size() >= 50)
            undo.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

void BM_Draw(benchmark::State& state) {
    TestFontDC dc;
    hvc::CMTXArray a;
    a.Build(dc, Markup(10'000, 100).c_str(), Face(), Bundle(), true);
    for (auto _ : state)
        a.Draw(dc, {0, 0}, true);
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

void BM_UndoCopiesMemory(benchmark::State& state) {
    TestFontDC dc;
    hvc::CMTXArray a;
    a.Build(dc, Markup(10'000, 100).c_str(), Face(), Bundle(), true);
    double megabytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        std::vector<hvc::CMTXArray::Snapshot> undo;
        undo.reserve(50);
        for (int i = 0; i < 50; ++i)
            undo.push_back(UndoCopy(a));
        megabytes = double(HeapInUse() - before) / (1 << 20);
        benchmark::DoNotOptimize(undo.data());
    }
    state.counters["MB"] = megabytes;
}
BENCHMARK(BM_UndoCopiesMemory)->Unit(benchmark::kMillisecond);

} // namespace
