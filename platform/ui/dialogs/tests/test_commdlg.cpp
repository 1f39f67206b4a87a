/*
 * Runs the save, open and print dialogs with a scripted responder in the user's place and checks
 * what the caller gets back. A test queues its actions first, because the dialog call returns only
 * once the script has ended the dialog; then it reads the return value, the extended error, the
 * filled structure and the responder's record. The save hook reaches the running test's log
 * through a global pointer that the fixture sets and clears. Script failures are collected on the
 * way and checked at teardown.
 */
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <gtest/gtest.h>
#include <testkit/Locale.h>

#include <filesystem>
#include <fstream>

namespace plat {
namespace {

struct HookLog {
    std::vector<UINT> notes;
    // Counts down: that many CDN_FILEOK notices are still to be refused, and at 0 the hook lets
    // them pass.
    int refuseFileOk = 0;
    // Filter indexes start at 1, so 0 means that no type change was reported.
    DWORD typeAtChange = 0;
    bool sawInitDialog = false;
};
// The hook is a plain function without a context argument. It dereferences this pointer unchecked,
// so a dialog that uses the hook must run between SetUp and TearDown.
HookLog* g_hook = nullptr;

uintptr_t SaveHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_hook->sawInitDialog = reinterpret_cast<OPENFILENAME*>(lParam) != nullptr;
        return TRUE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
    // Logged before the refusal below, so a refused CDN_FILEOK counts as well.
    g_hook->notes.push_back(n->hdr.code);
    if (n->hdr.code == CDN_TYPECHANGE)
        g_hook->typeAtChange = n->lpOFN->nFilterIndex;
    if (n->hdr.code == CDN_FILEOK && g_hook->refuseFileOk > 0) {
        --g_hook->refuseFileOk;
        // A dialog procedure's return value says just that the message was handled; the answer
        // itself travels in DWLP_MSGRESULT. Nonzero there keeps the dialog open.
        SetWindowLongPtr(child, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    return FALSE;
}

class CommDlgTest : public ::testing::Test {
protected:
    // The dialogs' own texts in the system's language, whatever the runner's locale.
    testkit::ScopedEnvironment locale_{{"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", "C.UTF-8"}};
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("commdlg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "old.grd") << "x";
        g_hook = &log_;
        script_->OnFailure([this](const std::string& r) { failures_.push_back(r); });
    }
    void TearDown() override {
        g_hook = nullptr;
        std::filesystem::remove_all(folder_);
        EXPECT_TRUE(failures_.empty());
    }
    OPENFILENAME Save(char* file, DWORD size) {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        // Pairs of label and pattern, each ended by a zero. The literal's own terminator adds the
        // second zero that ends the list.
        ofn.lpstrFilter = "Grid (*.grd)\0*.grd\0Text (*.txt)\0*.txt\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = size;
        ofn.lpstrDefExt = "grd";
        // Kept in a member because the structure holds a bare pointer to the text, which must
        // outlive this call.
        initialDir_ = folder_.string();
        ofn.lpstrInitialDir = initialDir_.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
        ofn.lpfnHook = SaveHook;
        return ofn;
    }

    std::filesystem::path folder_;
    std::string initialDir_;
    HookLog log_;
    // Must stay declared before scope_, whose initializer uses it.
    std::shared_ptr<ScriptResponder> script_ = std::make_shared<ScriptResponder>();
    ScopedResponder scope_{script_};
    std::vector<std::string> failures_;
};

TEST_F(CommDlgTest, TheSaveHookSeesTheTypeChangeAndRefusesFileOkOnce) {
    char file[260] = "";
    OPENFILENAME ofn = Save(file, sizeof file);
    // One refusal, so the first OK click leaves the dialog open and the second ends it.
    log_.refuseFileOk = 1;
    ASSERT_TRUE(script_->AddText("select 1136 Text (*.txt)\n"
                                 "text 1152 report\n"
                                 "click 1\n"    // refused by the hook
                                 "click 1\n")); // taken
    EXPECT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(log_.sawInitDialog);
    // "Text" is the second pair of the filter, and the structure already holds the new index when
    // the hook is told.
    EXPECT_EQ(log_.typeAtChange, 2u);
    EXPECT_EQ(std::count(log_.notes.begin(), log_.notes.end(), CDN_FILEOK), 2);
    EXPECT_EQ(log_.notes.front(), CDN_INITDONE);
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    // The typed name has no extension, so lpstrDefExt supplies "grd" although the text filter is
    // selected.
    EXPECT_EQ(std::string(file), (folder_ / "report.grd").lexically_normal().string());
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "report.grd");
    // A single entry: report.grd did not exist, so no overwrite question was shown.
    ASSERT_EQ(script_->Record().size(), 1u);
    EXPECT_EQ(script_->Record()[0].kind, ShownKind::FileSave);
    EXPECT_NE(script_->Record()[0].Control(edt1), nullptr);
    EXPECT_NE(script_->Record()[0].Control(cmb1), nullptr);
}

TEST_F(CommDlgTest, ReplacingAFileAsksFirst) {
    char file[260] = "";
    OPENFILENAME ofn = Save(file, sizeof file);
    // "No" keeps the dialog open; the script then ends it with Esc.
    script_->Then({respond::Text(edt1, "old.grd"), respond::Click(IDOK), respond::Key("Esc")})
        .ForText("old.grd 已存在。\n要替换它吗？", {respond::Answer(IDNO)});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    // Cancelling returns FALSE too; the zero error code is what tells it from a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The overwrite question comes before the hook's CDN_FILEOK, so a "No" means the hook is not
    // asked.
    EXPECT_EQ(std::count(log_.notes.begin(), log_.notes.end(), CDN_FILEOK), 0);
    ASSERT_EQ(script_->Record().size(), 2u);
    // The box opened after the save dialog but closed first, and it comes first in the record.
    EXPECT_EQ(script_->Record()[0].kind, ShownKind::MessageBox);
    EXPECT_EQ(script_->Record()[0].result, IDNO);
}

TEST_F(CommDlgTest, ASmallBufferIsAnError) {
    char file[8] = "";
    OPENFILENAME ofn = Save(file, sizeof file);
    script_->Then({respond::Text(edt1, "a-rather-long-name"), respond::Key("Enter")});
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // On this error the buffer's first two bytes hold the needed size, low byte first: 0x2C, 0x01
    // gives 44 + 256 = 300. The uint8_t casts stop bytes above 127 from turning negative.
    const unsigned need = uint8_t(file[0]) | (uint8_t(file[1]) << 8);
    EXPECT_GT(need, sizeof file);
    OPENFILENAME bad{};
    // A wrong structure size fails before a dialog appears, so nothing is scripted for it.
    bad.lStructSize = 4;
    EXPECT_FALSE(GetOpenFileName(&bad));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

// The zero-separated parts of a multiple-selection answer, up to the empty one.
std::vector<std::string> AnswerParts(const char* buffer, size_t size) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < size && buffer[i];) {
        // strnlen keeps the read inside the buffer even when the last part has no terminator. With
        // "/t", "old.grd" and an empty part, i goes 0, 3, 11 and stops there.
        const std::string part(buffer + i, strnlen(buffer + i, size - i));
        parts.push_back(part);
        i += part.size() + 1;
    }
    return parts;
}

TEST_F(CommDlgTest, OpeningSeveralFilesGivesTheFolderThenEachName) {
    std::ofstream(folder_ / "b.grd") << "y";
    std::ofstream(folder_ / "c.grd") << "z";
    const std::string dir = folder_.lexically_normal().string();
    struct Case {
        const char* name;
        std::vector<ResponderAction> actions;
        std::vector<std::string> parts; // the answer; empty when the dialog fails
        DWORD error;
        // The buffer's size in bytes. The small case has dir.size() + 12, while its answer needs
        // dir.size() + 1 + 8 + 6 + 1, which is dir.size() + 16.
        size_t size = 512;
    } const cases[] = {
        {"names typed in quotes",
         {respond::Text(edt1, "\"old.grd\" \"c.grd\""), respond::Click(IDOK)},
         {dir, "old.grd", "c.grd"},
         0},
        {"items chosen in the list",
         {respond::Select(lst1, "b.grd"), respond::Select(lst1, "old.grd"), respond::Click(IDOK)},
         {dir, "b.grd", "old.grd"},
         0},
        {"one file is one path", {respond::Text(edt1, "b.grd"), respond::Click(IDOK)}, {dir + "/b.grd"}, 0},
        {"a missing file keeps the dialog open",
         {respond::Text(edt1, "\"old.grd\" \"none.grd\""), respond::Click(IDOK), respond::Key("Esc")},
         {},
         0},
        {"a small buffer",
         {respond::Text(edt1, "\"old.grd\" \"b.grd\""), respond::Click(IDOK)},
         {},
         FNERR_BUFFERTOOSMALL,
         dir.size() + 12},
    };
    for (const Case& c : cases) {
        // Filled with 'x', so the zero bytes checked below must come from the dialog and not from
        // the vector.
        std::vector<char> file(c.size, 'x');
        file[0] = '\0';
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "Grid (*.grd)\0*.grd\0";
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = DWORD(file.size());
        initialDir_ = folder_.string();
        ofn.lpstrInitialDir = initialDir_.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        script_->Then(c.actions);
        // The small buffer also has no parts, but its nonzero error keeps it out of this branch.
        if (c.parts.empty() && c.error == 0) // the missing file's box
            script_->ForText("none.grd\n找不到文件。\n请检查文件名，然后重试。", {respond::Answer(IDOK)});
        const BOOL ok = GetOpenFileName(&ofn);
        EXPECT_EQ(ok != FALSE, !c.parts.empty()) << c.name;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.name;
        if (c.parts.empty())
            continue;
        EXPECT_EQ(AnswerParts(file.data(), file.size()), c.parts) << c.name;
        size_t end = 0; // the answer ends with two zero bytes
        for (const auto& part : c.parts)
            end += part.size() + 1;
        // Stops the test before file[end] could be read past the buffer.
        ASSERT_LT(end, file.size()) << c.name;
        EXPECT_EQ(file[end], '\0') << c.name;
        // Holds for one file as well: there a slash stands between folder and name, where several
        // names have a zero byte.
        EXPECT_EQ(ofn.nFileOffset, dir.size() + 1) << c.name << ": the first name";
    }
}

TEST_F(CommDlgTest, PrintReturnsAPrinterDC) {
    // Leaves "Test 300" as the single printer, so the dialog has no other to pick.
    RemoveAllPrinters();
    PrinterConfig printer;
    printer.name = "Test 300";
    printer.dpiX = printer.dpiY = 300;
    AddPrinter(printer);
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    // Pages 2 to 3 lie inside the 1 to 5 allowed above, so OK is accepted.
    script_->Then({respond::Check(rad3), respond::Text(edt1, "2"), respond::Text(edt2, "3"),
                   respond::Text(edt3, "2"), respond::Click(IDOK)});
    ASSERT_TRUE(PrintDlg(&pd));
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
    // This flag tells the caller that nFromPage and nToPage carry a chosen range.
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 3);
    EXPECT_EQ(pd.nCopies, 2);
    // With PD_RETURNDC the device context belongs to the caller, who has to delete it.
    DeleteDC(pd.hDC);
    RemoveAllPrinters();
}

} // namespace
} // namespace plat
