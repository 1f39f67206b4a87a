// The whole wizard in the test process, answered page by page: a signed
// package installed and started with its signed arguments, every decision
// of the connect page, each way a package is refused, cancelling during
// and after the download, and a product that must be shut down first.
#include "Dialogs.h"
#include "FetchPatch.h"
#include "Resources.h"
#include "WizardFixture.h"

#include <platform/base/Process.h>
#include <platform/ui/PropSheet.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace fetchpatch;
using namespace plat;
namespace fs = std::filesystem;

// A control of the active page, found from the sheet.
HWND PageControl(HWND sheet, int id) {
    for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child))
            if (HWND control = GetDlgItem(child, id))
                return control;
    return nullptr;
}

std::string TextOf(HWND control) {
    char text[512] = {};
    if (control)
        GetWindowText(control, text, sizeof text);
    return text;
}

// Waits, running the sheet's messages, until the download status counts bytes.
ResponderAction WaitForBytes() {
    return respond::Call([](HWND sheet) {
        for (int i = 0;
             i < 2000 && TextOf(PageControl(sheet, IDC_STATUS)).find("Downloaded") == std::string::npos;
             ++i) {
            WaitMessage();
            PumpModalMessages(sheet);
        }
    });
}

class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        script_->OnFailure([this](const std::string& report) { failures_.push_back(report); });
        hooks_ = DefaultHooks();
        hooks_.isRunning = [this](const std::string& name) {
            asked_.push_back(name);
            return running_;
        };
        hooks_.start = [this](const std::vector<std::string>& argv) {
            started_ = argv;
            const int64_t pid = StartProcess(argv);
            int status = -1;
            if (pid > 0)
                WaitForProcess(pid, 10000, status);
            return pid;
        };
        hooks_.stopWait = 3000;
        hooks_.connectTimeout = 5000;
        hooks_.receiveTimeout = 5000;
        ASSERT_TRUE(product_.StartServer());
    }
    void TearDown() override {
        EXPECT_TRUE(failures_.empty()) << (failures_.empty() ? "" : failures_.front());
        CWnd::DeleteTempMap();
    }

    // A new script whose boxes, unless scripted, take their default answer
    // (each test checks the boxes it expects); its pages must be scripted.
    void Fresh() { script_ = std::make_shared<ScriptResponder>(ScriptResponder::Unscripted::Default); }

    // The script that takes every page forward.
    void Forward() {
        script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
        script_->For(IDD_CONNECT, {});
        script_->For(IDD_GETUPDATE, {respond::Click(ID_WIZNEXT)});
        script_->For(IDD_INSTALL, {respond::Click(ID_WIZFINISH)});
    }

    int Run() {
        ScopedResponder scope(script_);
        return RunUpdate(product_.Config().string(), hooks_);
    }

    std::vector<Shown> Boxes() const {
        std::vector<Shown> out;
        for (const Shown& s : script_->Record())
            if (s.kind == ShownKind::MessageBox)
                out.push_back(s);
        return out;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const Shown& s : Boxes())
            out.push_back(s.text);
        return out;
    }
    bool PageShown(unsigned id) const {
        for (const Shown& s : script_->Record())
            if (s.kind == ShownKind::Wizard && s.templateId == id)
                return true;
        return false;
    }

    fptest::Product product_;
    Hooks hooks_;
    int running_ = 0;
    std::vector<std::string> asked_;
    std::vector<std::string> started_;
    std::shared_ptr<ScriptResponder> script_ = std::make_shared<ScriptResponder>();
    std::vector<std::string> failures_;
};

TEST_F(Wizard, ASignedPackageIsInstalledAndStartedWithItsArguments) {
    product_.Configure({{"ExeFile", "widget"}});
    product_.Describe({});
    Forward();
    EXPECT_EQ(Run(), 0);
    const fs::path package = product_.Install() / "upd.sh";
    ASSERT_TRUE(fs::exists(package));
    EXPECT_EQ(fs::status(package).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(started_,
              (std::vector<std::string>{package.string(), "--mode", "quiet", "two words", "$HOME;rm"}));
    EXPECT_EQ(product_.StubArguments(), "--mode\nquiet\ntwo words\n$HOME;rm\n");
    EXPECT_EQ(product_.Leftovers(), (std::vector<std::string>{"upd.sh"})) << "no temporary is left";
    EXPECT_EQ(asked_, (std::vector<std::string>{"widget"}));
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    // The pages showed what they were given.
    for (const Shown& s : script_->Record()) {
        if (s.kind != ShownKind::Wizard)
            continue;
        const ShownControl* control = s.Control(s.templateId == IDD_CONNECT     ? IDC_CONNECT_TEXT
                                                : s.templateId == IDD_GETUPDATE ? IDC_TITLE
                                                                                : ID_WIZFINISH);
        ASSERT_NE(control, nullptr);
        const char* expected = s.templateId == IDD_CONNECT     ? "Connecting to 127.0.0.1"
                               : s.templateId == IDD_GETUPDATE ? "Widget Update Available"
                               : s.templateId == IDD_INSTALL   ? "Install"
                                                               : nullptr;
        if (expected) {
            EXPECT_EQ(control->text, expected) << s.templateId;
        }
    }
}

TEST_F(Wizard, TheConnectPageDecides) {
    struct Case {
        std::map<std::string, std::string> settings, description;
        bool sign;
        std::string box;   // the box's text
        std::string title; // its caption
        int exit;
    };
    const std::string url = product_.Base() + "/files/desc.ini";
    const Case cases[] = {
        {{{"CurrentVersion", "1.2B"}},
         {},
         true,
         "You have the most recent version of Widget",
         "No Updates Found",
         0},
        {{{"CurrentVersion", "1.3"}},
         {},
         true,
         "There are no updates for your current version of Widget",
         "No Updates Found",
         0},
        {{}, {{"Size", "<absent>"}}, true, "Invalid configuration file", "", 1},
        {{}, {{"Size", "12abc"}}, true, "Invalid configuration file", "", 1},
        {{}, {{"Size", "18446744073709551616"}}, true, "Invalid configuration file", "", 1},
        {{}, {}, false, "The update information from " + url + " is not signed with the update key.", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Fresh();
        product_.Configure(c.settings);
        product_.Describe(c.description, c.sign);
        const std::string config = fptest::ReadText(product_.Config());
        script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
        script_->For(IDD_CONNECT, {});
        EXPECT_EQ(Run(), c.exit);
        ASSERT_EQ(BoxTexts(), (std::vector<std::string>{c.box}));
        if (!c.title.empty()) {
            EXPECT_EQ(Boxes()[0].caption, c.title);
        }
        EXPECT_FALSE(PageShown(IDD_GETUPDATE));
        EXPECT_TRUE(product_.Leftovers().empty());
        EXPECT_EQ(fptest::ReadText(product_.Config()), config) << "the configuration stays as it was";
    }
}

TEST_F(Wizard, RefusedPackagesLeaveNothing) {
    struct Case {
        std::map<std::string, std::string> settings, description;
        std::string box; // the start of the box's text
    };
    const std::string base = product_.Base();
    const Case cases[] = {
        {{},
         {{"Size", "200"}},
         "Unable to download " + base +
             "/files/upd.sh\n\nError 0x000000df: The download is "
             "larger than 200 bytes."},
        {{},
         {{"Size", "5000"}},
         "The downloaded update does not match the update information; it has been removed."},
        {{},
         {{"SHA256", std::string(64, '0')}},
         "The downloaded update does not match the update information"},
        {{}, {{"URL", base + "/missing"}}, "Unable to download " + base + "/missing\n\nError 0x00002ee3: "},
        {{},
         {{"URL", base + "/redirect/0?to=file:///etc/passwd"}},
         "Unable to download " + base + "/redirect/0?***\n\nError 0x00002ee6: "},
        {{}, {{"URL", base + "/files/.bashrc"}}, "The update's file name \".bashrc\" is not allowed."},
        {{},
         {{"URL", base + "/files/fetchpatch.INI"}},
         "The update's file name \"fetchpatch.INI\" is not allowed."},
        {{}, {{"URL", base + "/files/a%2Fb"}}, "The update's file name \"a/b\" is not allowed."},
        {{{"InstallDir", ""}}, {}, "No installation folder (InstallDir) is set in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Fresh();
        product_.Configure(c.settings);
        product_.Describe(c.description);
        Forward();
        EXPECT_EQ(Run(), 1);
        const std::vector<std::string> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.box, 0), 0u) << texts[0];
        EXPECT_TRUE(product_.Leftovers().empty()) << product_.Leftovers().front();
        EXPECT_TRUE(started_.empty());
        EXPECT_FALSE(PageShown(IDD_INSTALL));
    }
}

TEST_F(Wizard, CancellingDuringTheDownloadAsks) {
    // A package that takes a while: 40 blocks, 100 ms apart.
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += std::string(512, char('A' + i % 26));
    product_.Configure({});
    { std::ofstream(product_.Server() / "upd.sh", std::ios::binary) << body; }
    product_.Describe({{"URL", product_.Base() + "/blocks/40"}});
    // The file name comes from the URL's last element.
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    script_->For(IDD_GETUPDATE, {respond::Click(ID_WIZNEXT), WaitForBytes(), respond::Click(IDCANCEL)});
    script_->ForText("Do you wish to stop the download and exit?", {respond::Answer(IDNO)});
    script_->For(IDD_INSTALL, {respond::Click(IDCANCEL)});
    script_->ForText("The update has been saved in " + (product_.Install() / "40").string() +
                         ".\nThis can be run at a later time to perform the update.",
                     {respond::Answer(IDOK)});
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(BoxTexts().size(), 2u) << "No went on with the download; Cancel later kept the package";
    EXPECT_EQ(fs::file_size(product_.Install() / "40"), body.size());

    // Yes stops it: no error box, nothing kept, no "saved" box.
    fs::remove(product_.Install() / "40");
    Fresh();
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    script_->For(IDD_GETUPDATE, {respond::Click(ID_WIZNEXT), WaitForBytes(), respond::Click(IDCANCEL)});
    script_->ForText("Do you wish to stop the download and exit?", {respond::Answer(IDYES)});
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Do you wish to stop the download and exit?"}));
    EXPECT_TRUE(product_.Leftovers().empty());
}

TEST_F(Wizard, ARunningProductBlocksInstallUntilItEnds) {
    product_.Configure({{"ExeFile", "Widget.bin"}});
    product_.Describe({});
    running_ = 1;
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    script_->For(IDD_GETUPDATE, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_INSTALL, {respond::Click(ID_WIZFINISH), respond::Call([this](HWND) { running_ = 0; }),
                               respond::Click(ID_WIZFINISH)});
    script_->ForText("Widget needs to be shut down before it can be updated.\nPlease save your work and exit "
                     "Widget before continuing.",
                     {respond::Answer(IDOK)});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_FALSE(started_.empty());
}

TEST_F(Wizard, APackageChangedBeforeInstallIsNotStarted) {
    product_.Configure({});
    product_.Describe({});
    const fs::path package = product_.Install() / "upd.sh";
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    script_->For(IDD_GETUPDATE, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_INSTALL,
                 {respond::Call([&](HWND) { std::ofstream(package, std::ios::app) << "rm -rf ~\n"; }),
                  respond::Click(ID_WIZFINISH)});
    script_->ForText("The update " + package.string() + " failed verification and was not started.",
                     {respond::Answer(IDOK)});
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(Wizard, ALinkInThePackagesPlaceIsLeftAlone) {
    product_.Configure({});
    product_.Describe({});
    const fs::path target = product_.Dir().Path() / "elsewhere.txt";
    std::ofstream(target) << "keep me\n";
    fs::create_symlink(target, product_.Install() / "upd.sh");
    Fresh();
    Forward();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The update's file name \"upd.sh\" is not allowed."}));
    EXPECT_TRUE(fs::is_symlink(product_.Install() / "upd.sh"));
    EXPECT_EQ(fptest::ReadText(target), "keep me\n");
    EXPECT_EQ(product_.Leftovers(), (std::vector<std::string>{"upd.sh"})) << "only the link";
    EXPECT_TRUE(started_.empty());
}

TEST_F(Wizard, StartUpRefusals) {
    product_.Configure({});
    product_.Describe({});
    struct Case {
        std::string config; // the path given
        std::function<void()> prepare;
        std::string box;
    };
    const std::string config = product_.Config().string();
    const Case cases[] = {
        {(product_.Dir().Path() / "none.ini").string(), [] {},
         "Unable to find INI file: " + (product_.Dir().Path() / "none.ini").string()},
        {product_.Install().string(), [] {}, "Unable to find INI file: " + product_.Install().string()},
        {config, [this] { fs::remove(product_.Install() / "FetchPatch.pub"); },
         "Unable to read the update key " + (product_.Install() / "FetchPatch.pub").string()},
        {config,
         [this] {
             product_.Configure({{"PublicKey", (product_.Install() / "bad.pub").string()}});
         },
         "Unable to read the update key " + (product_.Install() / "bad.pub").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        Fresh();
        c.prepare();
        ScopedResponder scope(script_);
        EXPECT_EQ(RunUpdate(c.config, hooks_), 1);
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{c.box}));
        EXPECT_FALSE(PageShown(IDD_WELCOME)) << "nothing is fetched";
    }
}

TEST_F(Wizard, EmptySettingsAreInternalErrors) {
    const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
        {{{"URL", ""}}, "Internal Error\nFile Dialogs.cpp, Line "},
        {{{"CfgSection", ""}}, "Internal Error\nFile Dialogs.cpp, Line "},
        {{{"Product", ""}}, "Internal Error\nFile Dialogs.cpp, Line "},
    };
    product_.Describe({});
    for (const auto& [settings, box] : cases) {
        Fresh();
        product_.Configure(settings);
        script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
        script_->For(IDD_CONNECT, {});
        EXPECT_EQ(Run(), 1);
        const auto texts = BoxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(box, 0), 0u) << texts[0];
        EXPECT_TRUE(product_.Leftovers().empty());
    }
}

TEST_F(Wizard, FtpCredentialsAreNeverShown) {
    if (!testkit::HaveFtpServer())
        GTEST_SKIP() << "pyftpdlib is not installed";
    Fresh();
    testkit::LocalServer ftp;
    std::string error;
    ASSERT_TRUE(ftp.StartFtp(product_.Server().string(), "user", "secret", error)) << error;
    const std::string base = "ftp://user:secret@127.0.0.1:" + std::to_string(ftp.Port());
    product_.Configure({{"URL", base + "/missing.ini"}});
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    EXPECT_EQ(Run(), 1);
    const auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Unable to download ftp://***@127.0.0.1:" + std::to_string(ftp.Port()) +
                                 "/missing.ini\n\nError 0x00002ee3: ",
                             0),
              0u)
        << texts[0];
    EXPECT_NE(texts[0].find(":\n550"), std::string::npos) << texts[0];
    for (const Shown& s : script_->Record()) {
        EXPECT_EQ(s.text.find("secret"), std::string::npos);
        for (const ShownControl& c : s.controls)
            EXPECT_EQ(c.text.find("secret"), std::string::npos) << c.text;
    }

    // The package itself over FTP: installed, its size known from SIZE.
    Fresh();
    product_.Configure({});
    product_.Describe({{"URL", base + "/upd.sh"}});
    Forward();
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(fs::exists(product_.Install() / "upd.sh"));
}

} // namespace

namespace {

// Whether any pixel of the control's face has the colour.
bool ShowsColour(HWND control, COLORREF colour) {
    RECT r{};
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    bool found = false;
    for (int y = r.top; y < r.bottom && !found; ++y)
        for (int x = r.left; x < r.right && !found; ++x)
            found = GetPixel(dc, x, y) == colour;
    ReleaseDC(control, dc);
    return found;
}

// A failed step as the page shows it while the error box is up.
struct FailedPage {
    std::string error;
    bool connectFailed = false, disconnectTicked = false;
};

// The wizard's sheet behind a box it shows.
HWND SheetBehind(HWND box) {
    HWND w = GetWindow(box, GW_OWNER);
    while (w && GetParent(w))
        w = GetParent(w);
    return w;
}

ResponderAction LookAtThePage(FailedPage& seen) {
    return respond::Call([&seen](HWND box) {
        HWND sheet = SheetBehind(box);
        ASSERT_NE(sheet, nullptr);
        UpdateWindow(sheet);
        seen.error = TextOf(PageControl(sheet, IDC_CONNECT_ERROR));
        seen.connectFailed = ShowsColour(PageControl(sheet, IDC_CONNECT_ICON), RGB(200, 0, 0));
        seen.disconnectTicked = ShowsColour(PageControl(sheet, IDC_DISCONNECT_ICON), RGB(0, 150, 40));
    });
}

// Nothing listens where the description is: the connect step shows as
// failed, the disconnect never happened, and the error stands on the page.
TEST_F(Wizard, AFailedConnectionShowsTheFailedStepAndWhy) {
    Fresh();
    product_.Configure({{"URL", "http://127.0.0.1:1/desc.ini"}});
    FailedPage seen;
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    script_->Then({LookAtThePage(seen), respond::Answer(IDOK)});
    EXPECT_EQ(Run(), 1);
    const auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Unable to download http://127.0.0.1:1/desc.ini\n\nError 0x00002efd: ", 0), 0u)
        << texts[0];
    EXPECT_EQ(seen.error, texts[0]);
    EXPECT_TRUE(seen.connectFailed);
    EXPECT_FALSE(seen.disconnectTicked);
}

// A package behind a redirect loop: the page says the download failed and
// why, counts no bytes, and the box names the loop.
TEST_F(Wizard, ARedirectLoopIsSaidAsSuch) {
    Fresh();
    product_.Configure({});
    product_.Describe({{"URL", product_.Base() + "/redirect/9?to=/files/upd.sh"}});
    std::string status;
    script_->For(IDD_WELCOME, {respond::Click(ID_WIZNEXT)});
    script_->For(IDD_CONNECT, {});
    script_->For(IDD_GETUPDATE, {respond::Click(ID_WIZNEXT)});
    script_->Then(
        {respond::Call([&status](HWND box) { status = TextOf(PageControl(SheetBehind(box), IDC_STATUS)); }),
         respond::Answer(IDOK)});
    EXPECT_EQ(Run(), 1);
    const auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Error 0x00002f7c: The server redirected the request too many times."),
              std::string::npos)
        << texts[0];
    EXPECT_EQ(status, "The download failed: The server redirected the request too many times.");
    EXPECT_TRUE(product_.Leftovers().empty());
}

} // namespace
