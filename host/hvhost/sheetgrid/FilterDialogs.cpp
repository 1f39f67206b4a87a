// hvhost gallery: the worksheet import filters' dialogs. The sheet choice
// and the about box are shown by a real import of a workbook with two
// sheets; the status dialog, which only hosts that ask for it open, is made
// from the filter's own template and filled as a long import fills it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <platform/base/Library.h>
#include <platform/base/Module.h>
#include <platform/base/StringTable.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Ui.h>
#include <sheetfilters/WsiFramework.h>
#include <sheetgrid/Worksheet.h>
#include <toolbase/FileUtil.h>
#include <toolbase/Progress.h>

#include "GalleryAdditions.h"
#include "SheetSession.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

constexpr const char* kXlsFilter = "xlssheetimport.so";
constexpr int kExcelImport = 5;      // the filter table's code that reads .xls
constexpr unsigned kAboutItem = 600; // the sheet dialog's system menu item

// A plain BIFF8 stream of two sheets with one number each: enough for the
// filter to ask which sheet to read.
std::string TwoSheetWorkbook() {
    auto record = [](uint16_t type, const std::string& data) {
        std::string r(4, '\0');
        const uint16_t size = static_cast<uint16_t>(data.size());
        std::memcpy(&r[0], &type, 2);
        std::memcpy(&r[2], &size, 2);
        return r + data;
    };
    auto bof = [&](uint16_t kind) {
        const uint16_t words[] = {0x0600, kind, 0x0DBB, 0x07CC, 0, 0, 6, 0};
        return record(0x0809, std::string(reinterpret_cast<const char*>(words), sizeof words));
    };
    const std::vector<std::string> names = {"Wells", "Depths"};
    std::vector<std::string> sheets;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string cell(14, '\0');
        const double value = 12.5 * double(i + 1);
        std::memcpy(&cell[6], &value, 8);
        sheets.push_back(bof(0x10) + record(0x0203, cell) + record(0x000A, ""));
    }
    auto boundSheet = [&](uint32_t at, const std::string& name) {
        std::string data(8, '\0');
        std::memcpy(&data[0], &at, 4);
        data[6] = static_cast<char>(name.size());
        return record(0x0085, data + name);
    };
    size_t globals = bof(5).size() + record(0x000A, "").size();
    for (const std::string& name : names)
        globals += boundSheet(0, name).size();
    std::string out = bof(5);
    uint32_t at = static_cast<uint32_t>(globals);
    for (size_t i = 0; i < names.size(); ++i) {
        out += boundSheet(at, names[i]);
        at += static_cast<uint32_t>(sheets[i].size());
    }
    out += record(0x000A, "");
    for (const std::string& s : sheets)
        out += s;
    return out;
}

// Saves the dialog of the template it waits for; with `about`, first opens
// the about box from the sheet dialog's system menu and saves that instead.
class DialogCapture : public Responder {
public:
    DialogCapture(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    std::vector<ResponderAction> Respond(const Shown& shown) override {
        std::vector<ResponderAction> actions;
        if (shown.templateName == name_)
            actions.push_back(respond::Call([this](HWND window) {
                UpdateAllWindows();
                saved_ = SaveWindowAsPng(window, path_, error_);
            }));
        else if (shown.templateName == "XLSINFODLG")
            actions.push_back(respond::Call(
                [](HWND window) { SendMessage(window, WM_SYSCOMMAND, WPARAM(kAboutItem), 0); }));
        actions.push_back(respond::Key("Esc"));
        return actions;
    }
    bool Result(std::string& error) const {
        error = saved_ ? std::string() : error_.empty() ? name_ + " was not shown" : error_;
        return saved_;
    }

private:
    std::string name_, path_;
    bool saved_ = false;
    std::string error_;
};

bool ImportPicture(const std::string& name, const std::string& path, std::string& error) {
    hvsheet::Session s;
    if (!s.Start()) {
        error = "the worksheet component did not start";
        return false;
    }
    s.frame = s.MakeFrame(0x003F, 400, 300);
    if (s.frame == nullptr) {
        error = "cannot create the worksheet window";
        return false;
    }
    std::error_code ec;
    const fs::path book =
        fs::temp_directory_path(ec) / ("hvhost-gallery-" + std::to_string(getpid()) + ".xls");
    {
        std::ofstream f(book, std::ios::binary);
        f << TwoSheetWorkbook();
        if (!f) {
            error = "cannot write " + book.string();
            return false;
        }
    }
    auto capture = std::make_shared<DialogCapture>(name, path);
    {
        ScopedResponder scope(capture);
        const std::string file = book.string();
        WksImportRequest q{};
        q.path = file.c_str();
        q.formatCode = kExcelImport;
        _HVPROGRESS progress{};
        q.progress = &progress;
        // Every dialog is answered with Esc: the import ends cancelled.
        s.table.ImportFile(s.frame, &q);
    }
    fs::remove(book, ec);
    return capture->Result(error);
}

// The status dialog as a long import shows it: the filter's description,
// the file's name, and the gauge part of the way.
bool StatusPicture(const std::string& path, std::string& error) {
    // The filter beside the worksheet component, where its loader finds it.
    char file[512] = {};
    const auto sheetgrid =
        static_cast<HINSTANCE>(ModuleFromAddress(reinterpret_cast<const void*>(&wksInitialize)));
    ModuleHandle module =
        LocateSharedFile(sheetgrid, kXlsFilter, file, sizeof file, 0, 0) ? LoadLibrary(file) : nullptr;
    if (module == nullptr) {
        error = std::string("cannot load ") + kXlsFilter;
        return false;
    }
    bool ok = false;
    HWND dialog = CreateDialogParam(
        static_cast<HINSTANCE>(module), "WSISTATUSDLG", nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> intptr_t { return 0; }, 0);
    if (dialog == nullptr) {
        error = "the filter has no WSISTATUSDLG";
    } else {
        char text[256] = {};
        if (LoadString(module, WSI_STR_DESCRIPTION, text, sizeof text) <= 0)
            std::snprintf(text, sizeof text, "%s", kXlsFilter);
        SetDlgItemText(dialog, 101, text);
        SetDlgItemText(dialog, 102, "wells-2026.xls");
        SendDlgItemMessage(dialog, 100, WM_USER + 1, 40, 0);
        ShowWindow(dialog, SW_SHOW);
        UpdateAllWindows();
        ok = SaveWindowAsPng(dialog, path, error);
        DestroyWindow(dialog);
    }
    FreeLibrary(module);
    return ok;
}

std::vector<hvhost::GalleryPicture> FilterPictures() {
    return {
        {"sheetfilters/XLSINFODLG",
         [](const std::string& p, std::string& e) { return ImportPicture("XLSINFODLG", p, e); }},
        {"sheetfilters/WSIABOUTDLG",
         [](const std::string& p, std::string& e) { return ImportPicture("WSIABOUTDLG", p, e); }},
        {"sheetfilters/WSISTATUSDLG", StatusPicture},
    };
}

const hvhost::GalleryAddition kFilterGallery{FilterPictures};

} // namespace
