// The worksheet's hot paths on two sheet shapes, 100,000 x 10 and
// 1000 x 1000 cells: entering numbers and texts, inserting and deleting rows
// and columns at the front, undoing and redoing a full clear, and formatting
// a million numbers with the common formats; and sharing the styles of a
// workbook with thousands of them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "grid.h"
#include "numformat.h"
#include "style.h"

namespace {

struct Shape {
    int rows, columns;
};

const Shape kShapes[] = {{100'000, 10}, {1000, 1000}};

void Fill(WksGrid& g, const Shape& s, bool texts) {
    char text[16];
    for (int c = 0; c < s.columns; ++c)
        for (int r = 0; r < s.rows; ++r) {
            if (texts) {
                std::snprintf(text, sizeof text, "t%d", r + c);
                g.SetText(r, c, text);
            } else {
                g.SetNumber(r, c, r * 0.5 + c);
            }
        }
}

void BM_EnterNumbers(benchmark::State& state) {
    const Shape& s = kShapes[state.range(0)];
    for (auto _ : state) {
        WksGrid g(101, 1 << 20, 10, nullptr);
        Fill(g, s, false);
        benchmark::DoNotOptimize(g.BlockCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.rows) * s.columns);
}
BENCHMARK(BM_EnterNumbers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EnterTexts(benchmark::State& state) {
    const Shape& s = kShapes[state.range(0)];
    for (auto _ : state) {
        WksGrid g(101, 1 << 20, 10, nullptr);
        Fill(g, s, true);
        benchmark::DoNotOptimize(g.BlockCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.rows) * s.columns);
}
BENCHMARK(BM_EnterTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100 rows and then 10 columns inserted at the front and deleted again,
// each edit recorded for undo as a host records a user's edit.
void BM_InsertDeleteFront(benchmark::State& state) {
    const Shape& s = kShapes[state.range(0)];
    WksGrid g(101, 64u << 20, 10, nullptr);
    Fill(g, s, false);
    auto recorded = [&g](const char* name, auto edit) {
        g.BeginRecord(name);
        edit();
        g.EndRecord(true);
    };
    for (auto _ : state) {
        recorded("Insert rows", [&] { g.InsertRows(0, 99, nullptr); });
        recorded("Delete rows", [&] { g.DeleteRows(0, 99, nullptr); });
        recorded("Insert columns", [&] { g.InsertColumns(0, 9, nullptr); });
        recorded("Delete columns", [&] { g.DeleteColumns(0, 9, nullptr); });
    }
}
BENCHMARK(BM_InsertDeleteFront)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ClearUndoRedo(benchmark::State& state) {
    const Shape& s = kShapes[state.range(0)];
    WksGrid g(101, 64u << 20, 10, nullptr);
    Fill(g, s, false);
    for (auto _ : state) {
        g.BeginRecord("Clear");
        g.ClearCells(kWksWholeSheet, 13, nullptr);
        g.EndRecord(true);
        g.Undo(nullptr);
        g.Redo(nullptr);
        g.Undo(nullptr);
    }
}
BENCHMARK(BM_ClearUndoRedo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const char* const kFormats[] = {"#,##0.00", "0.00E+00", "m/d/yyyy", nullptr};

void BM_FormatMillion(benchmark::State& state) {
    WksNumberFormat f;
    f.SetText(kFormats[state.range(0)]);
    char out[64];
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < 1'000'000; ++i)
            total += f.Format(nullptr, 40000.0 + i * 0.37, false, 0, out, sizeof out);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.SetLabel(kFormats[state.range(0)] != nullptr ? kFormats[state.range(0)] : "general");
}
BENCHMARK(BM_FormatMillion)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 100,000 cells, each taking one of N distinct styles (N = 100 or 4000) from
// the shared table as an import does, then giving them back.
void BM_ShareStyles(benchmark::State& state) {
    const int distinct = int(state.range(0));
    std::vector<WksCellStyle> styles(size_t(distinct), WksCellStyle::Default());
    for (int i = 0; i < distinct; ++i) {
        styles[size_t(i)].textColour = uint32_t(i);
        styles[size_t(i)].SetKind(1, i % 4, 0, 0);
    }
    WksStyleTable& table = WksStyleTable::Instance();
    std::vector<int> taken(100'000);
    for (auto _ : state) {
        for (size_t c = 0; c < taken.size(); ++c)
            taken[c] = table.Add(styles[(c * 7919) % size_t(distinct)]);
        for (int index : taken)
            table.Release(index);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(taken.size()));
}
BENCHMARK(BM_ShareStyles)->Arg(100)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
