// The application object: its profile on an INI file, the framework's
// message box and help; data over the clipboard; the file dialog's
// notifications as virtual functions.
#include "MfcTestSupport.h"
#include "MfcUiTest.h"

#include <platform/base/Files.h>
#include <platform/base/Help.h>
#include <platform/base/StringTable.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace plat;

namespace {

// Sets up an application whose profile lives in a temporary INI file and checks what comes back
// from its calls, both through the framework and in the raw file text. Dialogs are answered by a
// script, either by matching text or step by step, and a failure the responder reports surfaces in
// the fixture's teardown. The recording application notes each message box before the base class
// shows it, so a test can compare what was asked for with what was shown. The clipboard test and
// the multiple-selection test use no fixture: the first must empty the clipboard itself, the
// second writes the dialog's answer buffer directly.
class CRecordingApp : public CWinApp {
public:
    CRecordingApp() : CWinApp("Gridder") {}
    std::vector<std::string> boxes;
    int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt) override {
        boxes.push_back(std::string(lpszPrompt) + "|" + std::to_string(nType) + "|" +
                        std::to_string(nIDPrompt));
        // The base call still shows the box, so the script's answer becomes the result and the box
        // also enters the responder's record.
        return CWinApp::DoMessageBox(lpszPrompt, nType, nIDPrompt);
    }
};

// A new application is built for each test. Since a second CWinApp is refused while one exists,
// the previous fixture must be gone before the next is made.
class AppTest : public mfctest::MfcUiTest {
protected:
    void SetUp() override {
        // Goes first because the ASSERT below returns early on failure, and the input reset and
        // failure hook should be in place by then.
        MfcUiTest::SetUp();
        std::string error;
        ASSERT_TRUE(ini_.Create(error, "mfcprofile", ".ini")) << error;
        // Only the path is needed from here on; the application and FileText both reach the file
        // by name.
        ini_.Close();
        app_.m_pszProfileName = ini_.Path().c_str();
    }
    TempFile ini_;
    CRecordingApp app_;
};

// Reads the raw bytes without line-end conversion. A file that cannot be opened reads as an empty
// string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AppTest, ProfileValuesRoundTripThroughTheIniFile) {
    EXPECT_TRUE(app_.WriteProfileInt("Grid", "Rows", -25));
    EXPECT_TRUE(app_.WriteProfileString("Grid", "Method", "Kriging ö"));
    // The leading zero would end the value at once if it were handled as a C string, and 0xFF
    // shows up a sign extended by mistake.
    const BYTE bytes[] = {0x00, 0x7F, 0xFF, 0x10};
    EXPECT_TRUE(app_.WriteProfileBinary("Grid", "Blob", bytes, sizeof bytes));
    // The call answers an unsigned number, so -25 comes back wrapped around and the cast restores
    // its sign.
    EXPECT_EQ(int(app_.GetProfileInt("Grid", "Rows", 0)), -25);
    EXPECT_EQ(app_.GetProfileString("Grid", "Method"), "Kriging ö");
    EXPECT_EQ(app_.GetProfileString("Grid", "Missing", "fallback"), "fallback");
    EXPECT_EQ(app_.GetProfileInt("Grid", "Missing", 7), 7u);
    BYTE* read = nullptr;
    UINT count = 0;
    ASSERT_TRUE(app_.GetProfileBinary("Grid", "Blob", &read, &count));
    ASSERT_EQ(count, sizeof bytes);
    EXPECT_EQ(std::memcmp(read, bytes, count), 0);
    // The buffer was allocated for the caller, who must release it with delete[].
    delete[] read;
    const std::string text = FileText(ini_.Path());
    EXPECT_NE(text.find("[Grid]"), std::string::npos);
    EXPECT_NE(text.find("Rows=-25"), std::string::npos);

    EXPECT_TRUE(app_.WriteProfileString("Grid", "Method", nullptr)) << "a null value deletes the entry";
    EXPECT_EQ(app_.GetProfileString("Grid", "Method", "gone"), "gone");
    // A default coming back does not prove the line is gone, so the file text is searched as well.
    EXPECT_EQ(FileText(ini_.Path()).find("Method"), std::string::npos);
    EXPECT_EQ(int(app_.GetProfileInt("Grid", "Rows", 0)), -25) << "its neighbours stay";
    EXPECT_TRUE(app_.WriteProfileString("Grid", nullptr, nullptr)) << "a null entry deletes the section";
    EXPECT_EQ(FileText(ini_.Path()).find("[Grid]"), std::string::npos);
}

TEST_F(AppTest, ABinaryValueThatIsNotHexReadsAsNone) {
    // An odd number of digits, a character that is no hex digit, and no digits at all.
    const char* const bad[] = {"ABC", "0G", ""};
    for (const char* value : bad) {
        app_.WriteProfileString("Bin", "Value", value);
        // Pointer and count start with junk so that the checks below can tell a reset from an
        // output left untouched.
        BYTE* read = reinterpret_cast<BYTE*>(1);
        UINT count = 9;
        EXPECT_FALSE(app_.GetProfileBinary("Bin", "Value", &read, &count)) << value;
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(AppTest, MessageBoxesGoThroughTheApplication) {
    // A made-up number that ties the string table to the instance set below, which is how the
    // lookup of 501 finds its text.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x7800);
    const StringEntry strings[] = {{501, "Grid saved."}};
    StringTableRegistration table(module, strings);
    AfxSetInstanceHandle(module);
    script_->ForText("Grid saved.", {respond::Answer(IDOK)});
    script_->ForText("Overwrite?", {respond::Answer(IDNO)});
    script_->ForText("502", {respond::Answer(IDOK)});
    EXPECT_EQ(AfxMessageBox(501), IDOK);
    EXPECT_EQ(AfxMessageBox("Overwrite?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(502), IDOK) << "a missing string shows its number";
    // Put back before the ASSERT that follows, since an early return would leave later tests with
    // this module as the instance.
    AfxSetInstanceHandle(nullptr);
    ASSERT_EQ(app_.boxes.size(), 3u);
    // The last field is the string's number, or 0 when the prompt was passed as text. The type is
    // still the caller's own here; the icon checked below is added further down, in the base
    // class.
    EXPECT_EQ(app_.boxes[0], "Grid saved.|" + std::to_string(MB_OK) + "|501");
    EXPECT_EQ(app_.boxes[1], "Overwrite?|" + std::to_string(MB_YESNO) + "|0");
    const std::vector<Shown> shown = ShownOf(ShownKind::MessageBox);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "Gridder");
    // A box that names no icon gets the one its buttons call for.
    EXPECT_EQ(shown[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(shown[1].style & MB_ICONMASK, MB_ICONQUESTION);
}

TEST_F(AppTest, HelpGoesToTheHostsHandler) {
    std::vector<HelpRequest> requests;
    HelpHandler old = SetHelpHandler([&](const HelpRequest& r) {
        requests.push_back(r);
        return true;
    });
    app_.m_pszHelpFilePath = "grids.hlp";
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "w", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
    // The window names no help file, so the request has to take it from the application.
    window.WinHelp(0x20017, HELP_CONTEXT);
    // The handler refers to the local vector, so the former one must return before the vector goes
    // out of scope.
    SetHelpHandler(old);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, "grids.hlp");
    EXPECT_EQ(requests[0].data, 0x20017u);
    EXPECT_EQ(requests[0].command, HELP_CONTEXT);
}

TEST_F(AppTest, ThereIsOneApplication) {
    EXPECT_EQ(AfxGetApp(), &app_);
    EXPECT_STREQ(AfxGetAppName(), "Gridder");
    // The refused constructor must leave the first application registered, which the repeated
    // check below confirms.
    EXPECT_EQ(mfctest::ThrownClass([] { CWinApp second("Second"); }), RUNTIME_CLASS(CNotSupportedException));
    EXPECT_EQ(AfxGetApp(), &app_);
}

TEST_F(AppTest, RecentFilesAreNewestFirstAndOnceEach) {
    // With room for two, the list runs: a; b, a; a, b when a is added again and moves to the
    // front; then c, a, with b dropped off the end.
    app_.m_nMaxMRU = 2;
    app_.AddToRecentFileList("/a.grd");
    app_.AddToRecentFileList("/b.grd");
    app_.AddToRecentFileList("/a.grd");
    app_.AddToRecentFileList("/c.grd");
    ASSERT_EQ(app_.GetRecentFileCount(), 2);
    EXPECT_EQ(app_.GetRecentFile(0), "/c.grd");
    EXPECT_EQ(app_.GetRecentFile(1), "/a.grd");
    EXPECT_EQ(mfctest::ThrownClass([&] { app_.GetRecentFile(2); }), RUNTIME_CLASS(CInvalidArgException));
}

// ---- the clipboard ----

HGLOBAL BlockOf(const std::string& bytes) {
    // A movable block is known by its handle, so it has to be locked to get an address and
    // unlocked after the copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string BytesOf(HGLOBAL block) {
    // The length comes from the block's size and not from a terminator, so zero bytes inside the
    // data are kept.
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

TEST(OleDataTest, ASourcesFormatsReachAnObject) {
    const UINT custom = RegisterClipboardFormat("Hv Grid Rows");
    // Never deleted here: SetClipboard hands the source to the clipboard, which lets go of it at
    // the flush.
    auto* source = new COleDataSource;
    source->CacheGlobalData(CF_TEXT, BlockOf("older"));
    source->CacheGlobalData(CF_TEXT, BlockOf(std::string("1\t2\n", 5)));
    // The explicit length is needed because the zero in the middle would otherwise end the literal
    // after one byte.
    source->CacheGlobalData(custom, BlockOf(std::string("\x01\x00\x02", 3)));
    ASSERT_TRUE(source->SetClipboard());
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), source);

    COleDataObject data;
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT)) << "not attached yet";
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    EXPECT_TRUE(data.IsDataAvailable(custom));
    EXPECT_FALSE(data.IsDataAvailable(CF_DIB));
    EXPECT_EQ(data.GetGlobalData(CF_DIB), nullptr);
    HGLOBAL text = data.GetGlobalData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(BytesOf(text), std::string("1\t2\n", 5)) << "the newer block replaced the older";
    GlobalFree(text);
    std::unique_ptr<CFile> file(data.GetFileData(custom));
    ASSERT_NE(file, nullptr);
    char bytes[8] = {};
    // Asking for 8 bytes where 3 are left gives 3; a short read at the end is no error.
    EXPECT_EQ(file->Read(bytes, sizeof bytes), 3u);
    EXPECT_EQ(std::string(bytes, 3), std::string("\x01\x00\x02", 3));

    std::vector<UINT> formats;
    data.BeginEnumFormats();
    for (FORMATETC f; data.GetNextFormat(&f);)
        formats.push_back(f.cfFormat);
    // Three blocks were cached, but the two for CF_TEXT count as one format.
    EXPECT_EQ(formats.size(), 2u);

    COleDataSource::FlushClipboard();
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), nullptr);
    EXPECT_TRUE(OpenClipboard(nullptr));
    // Works only while the clipboard is open, and keeps this test's data from reaching a later
    // one.
    EmptyClipboard();
    CloseClipboard();
}

// ---- the file dialog ----

class CPickyFileDialog : public CFileDialog {
public:
    // FALSE makes it a save dialog. The filter text pairs a label with a pattern, and a double bar
    // ends it.
    CPickyFileDialog()
        : CFileDialog(FALSE, "grd", nullptr, OFN_OVERWRITEPROMPT, "Grids|*.grd|Text|*.txt||") {}
    std::vector<std::string> calls;

protected:
    BOOL OnFileNameOK() override {
        calls.push_back("ok " + std::string(GetFileName()));
        // A nonzero answer refuses the name and keeps the dialog open; zero lets it close.
        return GetFileTitle() == "refused";
    }
    void OnTypeChange() override { calls.push_back("type " + std::to_string(m_ofn.nFilterIndex)); }
};

TEST_F(AppTest, TheFileDialogsNotificationsReachTheObject) {
    const std::string folder = std::filesystem::path(ini_.Path()).parent_path().string();
    CPickyFileDialog dialog;
    // Picking the second filter reports index 2, as filters count from 1. The first name is
    // refused, so the dialog stays open for another; "kept" has gained its default extension by
    // the time OnFileNameOK sees it.
    script_->Then({respond::Select(cmb1, "Text"), respond::Text(edt1, folder + "/refused.grd"),
                   respond::Click(IDOK), respond::Text(edt1, folder + "/kept"), respond::Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"type 2", "ok refused.grd", "ok kept.grd"}));
    EXPECT_EQ(dialog.GetPathName(), CString(folder + "/kept.grd"));
    EXPECT_EQ(dialog.GetFileExt(), "grd");
    EXPECT_EQ(dialog.GetFolderPath(), CString(folder));
}

TEST(FileDialogTest, AMultipleSelectionGivesEachPath) {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT);
    // A multiple selection is the folder, then the bare names, each ended by a zero, with one more
    // zero to end the list. The literal's own terminator supplies that last one.
    const char answer[] = "/data\0a.grd\0b.grd\0";
    std::memcpy(dialog.m_ofn.lpstrFile, answer, sizeof answer);
    std::vector<std::string> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.push_back(std::string(dialog.GetNextPathName(pos)));
    EXPECT_EQ(paths, (std::vector<std::string>{"/data/a.grd", "/data/b.grd"}));
    // One file alone is stored as a full path with no names after it, so the walk must give it
    // whole and end at once.
    const char single[] = "/data/one.grd\0";
    std::memcpy(dialog.m_ofn.lpstrFile, single, sizeof single);
    POSITION pos = dialog.GetStartPosition();
    EXPECT_EQ(dialog.GetNextPathName(pos), "/data/one.grd");
    EXPECT_EQ(pos, nullptr);
}

} // namespace
