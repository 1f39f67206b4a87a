// The framework classes beside what a program would use without them: each
// pair does the same work, so the ratio is what the class costs.
#include <platform/mfc/Afx.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace plat;

constexpr int kAdds = 10'000'000;
constexpr int kMapKeys = 1'000'000;
// In the plain buffer each record takes 4 + 8 + 2 + 1 + 7 = 22 bytes, so a million of them fill
// 22,000,000 bytes.
constexpr int kRecords = 1'000'000;

void CArrayAdd(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the timed loop and given no size in advance, so growing from empty to ten
        // million elements and freeing them again count in the measured time, as they do in
        // VectorPushBack.
        CArray<int, int> array;
        for (int i = 0; i < kAdds; ++i)
            array.Add(i);
        benchmark::DoNotOptimize(array.GetData());
    }
}
BENCHMARK(CArrayAdd)->Unit(benchmark::kMillisecond);

void VectorPushBack(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<int> vector;
        for (int i = 0; i < kAdds; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(VectorPushBack)->Unit(benchmark::kMillisecond);

// Keys spread like ids: a multiplicative walk over 32 bits.
int MapKey(int i) {
    // The multiplier is odd, so the product modulo 2^32 differs for every i and the map ends with
    // exactly kMapKeys entries. The unsigned arithmetic lets the product wrap without signed
    // overflow; i = 1 gives 2654435761, which becomes -1640531535 as an int.
    return int(uint32_t(i) * 2654435761u);
}

void CMapInsertLookup(benchmark::State& state) {
    for (auto _ : state) {
        CMap<int, int, int, int> map;
        for (int i = 0; i < kMapKeys; ++i)
            map[MapKey(i)] = i;
        // Every key was inserted, so the lookups add up 0 to 999,999, which is 499,999,500,000 and
        // too large for an int.
        long long sum = 0;
        for (int i = 0; i < kMapKeys; ++i) {
            int value;
            if (map.Lookup(MapKey(i), value))
                sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(CMapInsertLookup)->Unit(benchmark::kMillisecond);

void UnorderedMapInsertLookup(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<int, int> map;
        for (int i = 0; i < kMapKeys; ++i)
            map[MapKey(i)] = i;
        long long sum = 0;
        for (int i = 0; i < kMapKeys; ++i) {
            auto found = map.find(MapKey(i));
            if (found != map.end())
                sum += found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(UnorderedMapInsertLookup)->Unit(benchmark::kMillisecond);

// One record: an int, a double, a WORD and a short string.
void CArchiveRecords(benchmark::State& state) {
    const CString name("element");
    for (auto _ : state) {
        CMemFile file(1 << 20);
        {
            CArchive ar(&file, CArchive::store);
            for (int i = 0; i < kRecords; ++i)
                ar << i << double(i) * 0.5 << WORD(i) << name;
            // Closing flushes what the archive still holds in its own buffer; it has to reach the
            // file before the file is rewound and read.
            ar.Close();
        }
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        long long sum = 0;
        int n;
        double d;
        WORD w;
        CString s;
        for (int i = 0; i < kRecords; ++i) {
            // The values must be read in the order and with the types they were stored. WORD(i)
            // kept only the low 16 bits, so record 65,536 comes back with w = 0.
            ar >> n >> d >> w >> s;
            sum += n + w + s.GetLength();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(CArchiveRecords)->Unit(benchmark::kMillisecond);

// The same bytes through a growing buffer and memcpy, read back the same way.
void PlainBufferRecords(benchmark::State& state) {
    const std::string name("element");
    for (auto _ : state) {
        std::vector<unsigned char> buffer;
        auto put = [&](const void* p, size_t n) {
            // The write offset is the size before growing, and data() is asked for only after the
            // resize, which may move the storage.
            const size_t at = buffer.size();
            buffer.resize(at + n);
            std::memcpy(buffer.data() + at, p, n);
        };
        for (int i = 0; i < kRecords; ++i) {
            const double d = double(i) * 0.5;
            const uint16_t w = uint16_t(i);
            // One byte holds the length, which limits a name to 255 characters; this one has 7.
            const unsigned char length = uint8_t(name.size());
            put(&i, 4), put(&d, 8), put(&w, 2), put(&length, 1), put(name.data(), name.size());
        }
        size_t at = 0;
        long long sum = 0;
        auto get = [&](void* p, size_t n) {
            std::memcpy(p, buffer.data() + at, n);
            at += n;
        };
        for (int i = 0; i < kRecords; ++i) {
            int n;
            double d;
            uint16_t w;
            unsigned char length;
            get(&n, 4), get(&d, 8), get(&w, 2), get(&length, 1);
            // Here at stands just behind the length byte, so the characters are copied straight
            // from the buffer and at then skips them to reach the next record.
            std::string s(reinterpret_cast<const char*>(buffer.data() + at), length);
            at += length;
            sum += n + w + int(s.size());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PlainBufferRecords)->Unit(benchmark::kMillisecond);

void CStringFormat(benchmark::State& state) {
    CString s;
    int i = 0;
    for (auto _ : state) {
        ++i;
        s.Format("%d: %.3f %s", i, i * 0.25, "contour");
        benchmark::DoNotOptimize(s.GetString());
    }
}
BENCHMARK(CStringFormat);

void Snprintf(benchmark::State& state) {
    // Even the largest int fits: "2147483647: 536870911.750 contour" is 33 characters and a
    // terminator.
    char buffer[64];
    int i = 0;
    for (auto _ : state) {
        ++i;
        std::snprintf(buffer, sizeof buffer, "%d: %.3f %s", i, i * 0.25, "contour");
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(Snprintf);

} // namespace
