// The report window's load: 10 MB appended to a rich edit in pieces of 127
// characters (as the report stream flushes them), every tenth piece in bold,
// then the whole text streamed out as RTF. bench/ui_richedit_peer.py runs
// pandoc on the same text beside it.
#include <platform/ui/Controls.h>
#include <platform/ui/RichEdit.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace plat;

constexpr size_t kTotal = size_t(10) << 20;
constexpr size_t kPiece = 127;

// The text: lines of words and numbers, as a report has them.
std::string Piece(size_t n) {
    std::string piece =
        "Node " + std::to_string(n) + "\tz = " + std::to_string(n * 37 % 1000) + ".25\testimate ok";
    while (piece.size() < kPiece - 1)
        piece += ' ';
    piece.resize(kPiece - 1);
    piece += '\n';
    return piece;
}

DWORD Discard(uintptr_t cookie, BYTE*, LONG cb, LONG* pcb) {
    *reinterpret_cast<size_t*>(cookie) += size_t(cb);
    *pcb = cb;
    return 0;
}

void Append(HWND edit, const std::string& text, bool bold) {
    GETTEXTLENGTHEX g{GTL_NUMCHARS, CP_UTF8};
    const LONG end = LONG(SendMessage(edit, EM_GETTEXTLENGTHEX, WPARAM(&g), 0));
    CHARRANGE at{end, end};
    SendMessage(edit, EM_EXSETSEL, 0, LPARAM(&at));
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = bold ? CFE_BOLD : 0;
    SendMessage(edit, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
    SendMessage(edit, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
}

HWND Fill() {
    HWND edit = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_POPUP | ES_MULTILINE, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
    SendMessage(edit, EM_EXLIMITTEXT, 0, LPARAM(kTotal * 2));
    for (size_t n = 0, done = 0; done < kTotal; ++n, done += kPiece)
        Append(edit, Piece(n), n % 10 == 0);
    return edit;
}

void BM_Append10MB(benchmark::State& state) {
    for (auto _ : state) {
        HWND edit = Fill();
        benchmark::DoNotOptimize(edit);
        state.PauseTiming();
        DestroyWindow(edit);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_Append10MB)->Unit(benchmark::kMillisecond);

void BM_AppendAndStreamRtf(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        HWND edit = Fill();
        EDITSTREAM stream{uintptr_t(&bytes), 0, Discard};
        SendMessage(edit, EM_STREAMOUT, SF_RTF, LPARAM(&stream));
        state.PauseTiming();
        DestroyWindow(edit);
        state.ResumeTiming();
    }
    state.counters["rtf_bytes"] = double(bytes) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_AppendAndStreamRtf)->Unit(benchmark::kMillisecond);

} // namespace
