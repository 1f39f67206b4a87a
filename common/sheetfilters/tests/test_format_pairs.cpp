// Every pair of worksheet formats that can be written, in one process: a
// sheet goes out in the first format, is read back, goes out in the second
// and is read back again, through the worksheet component and the filters
// it loads and unloads for each step. Each format keeps the values; the
// workbook formats load the compound-document library again and again.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/ToolbaseHost.h>

#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <sheetgrid/Worksheet.h>

namespace {

using namespace plat;

// Questions about formatting or other sheets are answered "go on".
int GoOn(void*, int code, void*) {
    return code == 128 || code == 129 ? 1 : 0;
}

struct Format {
    const char* name;
    const char* extension;
    int exportCode, importCode;
};

constexpr Format kFormats[] = {
    {"BIFF8", "xls", 16, 5}, {"BIFF5", "xls", 15, 5}, {"SYLK", "slk", 2, 2},
    {"CSV", "csv", 3, 3},    {"text", "txt", 4, 4},
};

struct Value {
    int row, column;
    bool number;
    double value;
    std::string text;
};

// What every format holds: the shortest and the longest decimals, texts
// with each format's separators and quotes, a line break, Latin-1 and the
// Euro sign (BIFF5 has them in its code page), a 250-character text.
std::vector<Value> SheetValues() {
    return {{0, 0, true, 3.141592653589793, ""},
            {0, 1, false, 0, "a;b, \"q\"\tc"},
            {1, 0, true, -20, ""},
            {1, 1, false, 0, "Grüße €"},
            {2, 0, true, 0.1, ""},
            {2, 2, false, 0, "multi\nline"},
            {3, 0, true, 1e20, ""},
            {3, 1, false, 0, std::string(250, 'w')},
            {4, 2, true, -2.5e-7, ""}};
}

class FormatPairs : public testing::Test {
protected:
    void SetUp() override {
        UseTestFontForAllFaces(true);
        auto message = reinterpret_cast<int (*)(void*)>(caller.Errors().Function());
        WksInitRecord init{7, 42, "hvtest", nullptr, message, GoOn, 1 << 20};
        handle = wksInitialize(&init, &table);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle != nullptr)
            table.EndContext(handle);
        UseTestFontForAllFaces(false);
    }
    HWND Frame() {
        return CreateWindowEx(0, "HVWorksheet", "sheet", WS_OVERLAPPED | WS_VISIBLE | 0x003F, 0, 0, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
    }
    bool Export(HWND frame, const std::string& path, int code) {
        WksExportRequest q{0, 0, 5, 3, nullptr, path.c_str(), nullptr, 0, code, nullptr};
        return table.ExportFile(frame, &q) == 1;
    }
    HWND Import(const std::string& path, int code) {
        HWND frame = Frame();
        WksImportRequest q{};
        q.path = path.c_str();
        q.formatCode = code;
        if (table.ImportFile(frame, &q) != 1) {
            DestroyWindow(frame);
            return nullptr;
        }
        return frame;
    }
    std::string Messages() {
        std::string out;
        for (const auto& c : caller.Errors().Calls())
            if (c.message)
                out += *c.message + "\n";
        return out;
    }

    testkit::CallerInstanceFixture caller;
    WksFunctionTable table{};
    void* handle = nullptr;
};

TEST_F(FormatPairs, EveryPairKeepsTheValues) {
    const std::vector<Value> values = SheetValues();
    HWND source = Frame();
    ASSERT_NE(source, nullptr);
    for (const Value& v : values) {
        if (v.number)
            table.WriteCell(source, v.row, v.column, &v.value, 1);
        else
            table.WriteCell(source, v.row, v.column, v.text.c_str(), 2);
    }
    const std::filesystem::path dir = caller.Dir().Path();
    for (const Format& first : kFormats) {
        for (const Format& second : kFormats) {
            const std::string pair = std::string(first.name) + " then " + second.name;
            const std::string a = (dir / (std::string("a.") + first.extension)).string();
            const std::string b = (dir / (std::string("b.") + second.extension)).string();
            caller.Errors().Clear();
            ASSERT_TRUE(Export(source, a, first.exportCode)) << pair << "\n" << Messages();
            HWND middle = Import(a, first.importCode);
            ASSERT_NE(middle, nullptr) << pair << "\n" << Messages();
            ASSERT_TRUE(Export(middle, b, second.exportCode)) << pair << "\n" << Messages();
            HWND last = Import(b, second.importCode);
            ASSERT_NE(last, nullptr) << pair << "\n" << Messages();
            for (const Value& v : values) {
                char cell[1024] = "";
                const int type = table.ReadCell(last, v.row, v.column, cell, sizeof cell);
                if (v.number) {
                    double d = 0;
                    std::memcpy(&d, cell, sizeof d);
                    EXPECT_EQ(type, 1) << pair << " " << v.row << "," << v.column;
                    EXPECT_EQ(d, v.value) << pair << " " << v.row << "," << v.column;
                } else {
                    EXPECT_EQ(type, 2) << pair << " " << v.row << "," << v.column;
                    EXPECT_EQ(std::string(cell), v.text) << pair << " " << v.row << "," << v.column;
                }
            }
            DestroyWindow(middle);
            DestroyWindow(last);
        }
    }
    DestroyWindow(source);
}

} // namespace
