// The image exporter's choices: size, resolution, depth and quality from
// the option string and the profile, the options dialog driven by a
// script, the georeference following a size changed there, and the
// drawing palette of a palette screen.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <testkit/HvoProbeFixture.h>
#include <toolbase/Bitmap.h>

namespace {

using plat::respond::Answer;
using plat::respond::Call;
using plat::respond::Check;
using plat::respond::Click;
using plat::respond::Select;
using plat::respond::Text;

// What the host may hand the processor as its export data (control option 0x40).
struct ExportData {
    // The processor receives this through an untyped pointer in the request, so the order and the
    // widths of the fields must match what it reads there.
    int32_t flags; // 1: the initial size is given, 2: the georeference may be rescaled
    int32_t initialWidth;
    int32_t initialHeight;
    void* tags;
};

struct Picture {
    int width = 0, height = 0, bits = 0;
};

// An image that cannot be loaded gives all zeros, so the caller's comparisons fail instead of
// reading an invalid bitmap.
Picture PictureOf(const std::filesystem::path& path) {
    HVBitmap b;
    if (b.LoadFromFile(path.string().c_str(), 1) != 1)
        return {};
    HVBitLib::_HVBITMAPINFO info{};
    b.GetBitmapInfo(info);
    return {info.nWidth, info.nHeight, info.nBitsPerPixel};
}

// The keys of the processor's profile section.
std::map<std::string, std::string> Section(const std::string& profile) {
    std::map<std::string, std::string> keys;
    std::istringstream in(profile);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Lines may end in CR LF, and getline removes only the LF. A remaining CR would spoil the
        // comparison with the section name and end up in the values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Every section header switches the flag, so keys after the next header are left out even
        // when they have the same names.
        if (!line.empty() && line.front() == '[') {
            inside = line == "[Options,BMPEXPORT]";
            continue;
        }
        // The line is split at its first equals sign, so "HDPI=50" is stored as HDPI with "50" and
        // a value may itself contain one. A line without the sign is skipped, and a repeated key
        // keeps its last value.
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The window matches the 4000 by 2000 units of the default box, so the drawing fills the page and
// y grows upward.
constexpr const char* kDrawing = "window 0,2000 4000,-2000\npolyline 0,0 4000,2000";

// A 4 x 2-inch drawing at 1000 units an inch, on the default 96-dpi screen.
struct Options : testing::Test {
    testkit::CallerInstanceFixture caller;

    // The options go in as given, so unlike a run with ForgetOptions=1 these exports read the
    // caller's profile and store their outcome there. A test that wants neither must name
    // ForgetOptions itself.
    std::unique_ptr<testkit::ProcessorExport> Export(const std::string& extension, const std::string& options,
                                                     double wide = 4, double high = 2) {
        auto e = std::make_unique<testkit::ProcessorExport>(caller, "bmpexport", extension);
        e->Probe().SetProcessor0(testkit::ProcessorModulePath("hvscreen"));
        e->Probe().SetExtension(extension);
        const hvs::tagGRECT box{0, high * 1000, wide * 1000, 0};
        e->Probe().SetRequest(box, box, 1000);
        e->Probe().SetOptions(options);
        return e;
    }
    // Replaces the whole file, so an empty text clears what earlier exports stored. It has to run
    // before the export is created, since the keys are read then.
    void SetProfile(const std::string& text) { std::ofstream(caller.ProfilePath()) << text; }
};

// Every key's outcome, read back from the image and from what the export
// stores in the profile.
TEST_F(Options, EachKeyGivesItsSizeResolutionAndDepth) {
    struct Case {
        const char* extension;
        const char* profile; // the section's keys before the export
        const char* options;
        int width, height;
        const char* hdpi;
        const char* vdpi;
        int depth;
    };
    // Pixels are inches times dpi. Height=300 over 2 inches is 150 dpi, so the width becomes 4 *
    // 150 = 600. With both sides named each keeps its own resolution: 800 / 4 = 200 and 100 / 2 =
    // 50. An HDPI from the profile moves only its own axis (200 by 192) even with KeepAspect=1,
    // while one in the option string moves both: 60 gives 240 by 120.
    const Case cases[] = {
        {"png", "", "", 384, 192, "96", "96", 24},
        {"png", "", "Width=800", 800, 400, "200", "200", 24},
        {"png", "", "Height=300,KeepAspect=0", 384, 300, "96", "150", 24},
        {"png", "", "Height=300", 600, 300, "150", "150", 24},
        {"png", "", "Width=800,Height=100", 800, 100, "200", "50", 24},
        {"png", "", "HDPI=50", 200, 100, "50", "50", 24},
        {"png", "", "HDPI=50,KeepAspect=0", 200, 192, "50", "96", 24},
        {"png", "", "VDPI=72.5", 290, 145, "72.5", "72.5", 24},
        {"png", "", "HDPI=300,VDPI=100", 1200, 200, "300", "100", 24},
        // A resolution that is no positive number keeps the screen's.
        {"png", "", "HDPI=-5", 384, 192, "96", "96", 24},
        {"png", "", "HDPI=abc", 384, 192, "96", "96", 24},
        // An image keeps at least one pixel a side.
        {"png", "", "Width=0,KeepAspect=0", 1, 192, "0.25", "96", 24},
        {"png", "", "ColorDepth=8", 384, 192, "96", "96", 8},
        {"bmp", "", "ColorDepth=1", 384, 192, "96", "96", 1},
        {"tif", "", "ColorDepth=4", 384, 192, "96", "96", 4},
        // Depths the format cannot write fall back to its own.
        {"png", "", "ColorDepth=16", 384, 192, "96", "96", 24},
        {"jpg", "", "ColorDepth=4", 384, 192, "96", "96", 24},
        {"gif", "", "ColorDepth=24", 384, 192, "96", "96", 8},
        // The profile is read when the option string says nothing.
        {"png", "HDPI=50\nKeepAspect=1\n", "", 200, 192, "50", "96", 24},
        {"png", "HDPI=50\nKeepAspect=1\n", "HDPI=60", 240, 120, "60", "60", 24},
        // Defaults: only what the option string names is read.
        {"png", "HDPI=50\nKeepAspect=1\n", "Defaults=1", 384, 192, "96", "96", 24},
        {"png", "Width=1000\n", "Defaults=1,Height=96", 192, 96, "48", "48", 24},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.extension) + " [" + c.profile + "] " + c.options;
        // Written anew for each case because the export before has stored its own sizes, which
        // would otherwise be read as this case's profile.
        SetProfile(std::string("[Options,BMPEXPORT]\n") + c.profile);
        auto e = Export(c.extension, c.options);
        e->Write(kDrawing);
        ASSERT_EQ(e->DeleteResult(), 1) << label;
        const Picture p = PictureOf(e->Out());
        EXPECT_EQ(p.width, c.width) << label;
        EXPECT_EQ(p.height, c.height) << label;
        EXPECT_EQ(p.bits, c.depth) << label;
        // A key that was not stored reads as an empty string here, which differs from every
        // expected value and so fails the comparison.
        auto keys = Section(e->Profile());
        // What is stored is the outcome and not the request: HDPI=50 alone also stores Width 200
        // and Height 100.
        EXPECT_EQ(keys["Width"], std::to_string(c.width)) << label;
        EXPECT_EQ(keys["Height"], std::to_string(c.height)) << label;
        EXPECT_EQ(keys["HDPI"], c.hdpi) << label;
        EXPECT_EQ(keys["VDPI"], c.vdpi) << label;
        EXPECT_EQ(keys["ColorDepth"], std::to_string(c.depth)) << label;
        EXPECT_TRUE(e->Reports().empty()) << label;
    }
}

TEST_F(Options, QualityAndFlagsAreStoredAsRead) {
    struct Case {
        const char* options;
        std::map<std::string, std::string> stored;
    };
    // Quality is held to 0 to 100, so 150 is stored as 100 and -3 as 0. Each case lists only the
    // keys it is about; others in the section are not compared. The last case shows that the
    // reference formats do not exclude one another.
    const Case cases[] = {
        {"",
         {{"Quality", "100"},
          {"自动", "1"},
          {"KeepAspect", "1"},
          {"IgnoreRefInfo", "1"},
          {"SaveRefInfoAsGeoTIFF", "1"},
          {"SaveRefInfoAsHVIREF", "0"},
          {"SaveRefInfoAsESRIWorld", "0"}}},
        {"Quality=150", {{"Quality", "100"}}},
        {"Quality=-3", {{"Quality", "0"}}},
        {"Quality=40,自动=0", {{"Quality", "40"}, {"自动", "0"}}},
        {"SaveRefInfoAsESRIWorld=1,SaveRefInfoAsBlueMarbleRSF=1",
         {{"SaveRefInfoAsESRIWorld", "1"}, {"SaveRefInfoAsBlueMarbleRSF", "1"}}},
    };
    for (const Case& c : cases) {
        SetProfile("");
        auto e = Export("jpg", c.options);
        e->Write(kDrawing);
        auto keys = Section(e->Profile());
        for (const auto& [key, value] : c.stored)
            EXPECT_EQ(keys[key], value) << c.options << ": " << key;
    }
}

TEST_F(Options, ForgetOptionsLeavesTheProfileAlone) {
    SetProfile("[Options,BMPEXPORT]\nQuality=7\n");
    auto e = Export("png", "ForgetOptions=1,Width=800");
    e->Write(kDrawing);
    // Comparing the whole file shows both that no size was added for Width=800 and that the
    // existing quality was not rewritten.
    EXPECT_EQ(e->Profile(), "[Options,BMPEXPORT]\nQuality=7\n");
}

// A third of an inch stores its resolution with all its digits.
TEST_F(Options, ResolutionsAreStoredInFull) {
    SetProfile("");
    // 1000 pixels over 3 inches are 333.33... dpi. Cut to 333, the stored value would bring back
    // 999 pixels at the next export, so all 16 significant digits are expected.
    auto e = Export("png", "Width=1000", 3, 2);
    e->Write(kDrawing);
    EXPECT_EQ(Section(e->Profile())["HDPI"], "333.3333333333333");
}

// A size refused once must not refuse every export after it.
TEST_F(Options, ARefusedSizeIsNotStored) {
    SetProfile("");
    auto refused = Export("png", "Width=40000");
    EXPECT_EQ(refused->Script("create"), "create -> null\n");
    EXPECT_EQ(refused->Reports(), (std::vector<uint16_t>{17003}));
    // The check comes between the two exports because both use the caller's profile: a stored
    // width of 40000 would make the next one, which names no size, fail with the same report.
    EXPECT_EQ(Section(refused->Profile()).count("Width"), 0u);
    auto next = Export("png", "");
    next->Write(kDrawing);
    EXPECT_EQ(PictureOf(next->Out()).width, 384);
}

TEST_F(Options, AFormatWithoutEncoderIsRefused) {
    // These extensions end in report 13609 at creation and leave no file, rather than falling back
    // to another format.
    for (const char* extension : {"wmf", "eps", "psd"}) {
        auto e = Export(extension, "ForgetOptions=1");
        EXPECT_EQ(e->Script("create"), "create -> null\n") << extension;
        EXPECT_EQ(e->Reports(), (std::vector<uint16_t>{13609})) << extension;
        EXPECT_FALSE(std::filesystem::exists(e->Out())) << extension;
    }
}

// ---- the options dialog --------------------------------------------------------

constexpr const char* kBadSize = "尺寸必须是正整数 >= 1 且 <= 32767！";
// The message texts serve twice, as the key under which a scripted answer is found and as the
// expected text of the recorded box, so they must match the dialog's wording exactly.
constexpr const char* kBadDpi = "DPI 必须 > 0！";
constexpr const char* kBadQuality = "品质值必须是一个 <= 100 的正整数！";
constexpr const char* kRescale = "为新的位图尺寸重新计算地质参考参数？\n[警告: 可能会损失一些精度！]";

// The options dialog runs while the export is being created, so a test scripts its actions
// beforehand, then creates the export, and afterwards looks at the last snapshot, the recorded
// boxes and the failures the responder reported.
struct Dialog : Options {
    Dialog() {
        script->OnFailure([this](const std::string& report) { failures.push_back(report); });
    }
    // Puts the default screen back, since a test may have changed its depth and the setting
    // outlives the fixture.
    ~Dialog() override { plat::SetScreenConfig(plat::ScreenConfig{}); }
    std::unique_ptr<testkit::ProcessorExport> DialogExport(const std::string& extension,
                                                           const std::string& options = "ForgetOptions=1",
                                                           int32_t control = 0x10) {
        auto e = Export(extension, options);
        // Bit 0x10 opens the options dialog, 0x20 offers the spatial group and 0x40 announces
        // export data. They are added to the request's bits, not put in their place.
        e->Probe().Request().controlOptions |= control;
        return e;
    }
    // An action that takes down what the dialog shows at that point.
    plat::ResponderAction Snap() {
        // The snapshot is taken while the dialog is open, because its controls can no longer be
        // asked once the creation has returned. A second Snap in one script overwrites the first.
        return Call(
            [this](plat::HWND dialog) { seen = plat::SnapshotShown(dialog, plat::ShownKind::Dialog); });
    }
    // The dialog as the last Snap() saw it.
    const plat::Shown& Closed() {
        // Without this an action list that never reached Snap would only show as odd control
        // values. The function returns a value, so it records a failure and goes on with the empty
        // snapshot.
        if (!seen.window)
            ADD_FAILURE() << "the options dialog was not seen";
        return seen;
    }
    std::string TextOf(int id) {
        const plat::ShownControl* c = Closed().Control(id);
        // A missing control gives "(none)", which keeps it apart from a control whose text is
        // empty.
        return c ? c->text : "(none)";
    }
    bool EnabledOf(int id) {
        const plat::ShownControl* c = Closed().Control(id);
        // A control that does not exist counts as disabled.
        return c && c->enabled;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        // The record holds other windows besides message boxes, so the kind is checked. Each entry
        // joins caption and text, as in "位图: " followed by the question.
        for (const plat::Shown& s : script->Record())
            if (s.kind == plat::ShownKind::MessageBox)
                texts.push_back(s.caption + ": " + s.text);
        return texts;
    }

    plat::Shown seen;
    // Declared before the scope, which is initialised from it; members are built in the order of
    // their declaration.
    std::shared_ptr<plat::ScriptResponder> script = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope{script};
    std::vector<std::string> failures;
};

TEST_F(Dialog, CancelEndsTheExportWithoutAMessage) {
    script->ForName("BITOPTIONSDLG", {Text(101, "800"), Click(plat::IDCANCEL)});
    // The empty option string replaces the default ForgetOptions=1. With that default nothing
    // would be stored in any case, and the profile check below would prove nothing.
    auto e = DialogExport("png", "");
    EXPECT_EQ(e->Script("create"), "create -> null\n");
    EXPECT_FALSE(std::filesystem::exists(e->Out()));
    EXPECT_TRUE(e->Reports().empty());
    // Nothing the dialog saw is stored.
    EXPECT_EQ(Section(e->Profile()).count("Width"), 0u);
    EXPECT_TRUE(failures.empty());
}

// What the dialog shows at its start, and what it keeps after a few edits.
TEST_F(Dialog, OpensOnTheSizesTheOptionsGive) {
    // The snapshot comes before any edit, so it holds the values the dialog was opened with; OK
    // then accepts them unchanged.
    script->ForName("BITOPTIONSDLG", {Snap(), Click(plat::IDOK)});
    auto e = DialogExport("png", "ForgetOptions=1,HDPI=50");
    e->Write(kDrawing);
    // HDPI=50 alone sets both axes: 4 * 50 = 200 and 2 * 50 = 100 pixels, with 50 in both
    // resolution fields.
    EXPECT_EQ(TextOf(101), "200");
    EXPECT_EQ(TextOf(103), "100");
    EXPECT_EQ(TextOf(112), "50");
    EXPECT_EQ(TextOf(114), "50");
    EXPECT_EQ(TextOf(107), "100");
    // The nominal size comes from the drawing's box in inches, so it stays 4 by 2 whatever the
    // pixel size.
    EXPECT_EQ(TextOf(111), "图像的标称尺寸是 4.00 X 2.00 英寸 .......");
    EXPECT_EQ(Closed().Control(116)->check, 1);
    EXPECT_EQ(Closed().caption, "位图 输出 - out.png");
    // A PNG has no quality to choose; every depth is offered, the format's own selected.
    EXPECT_FALSE(EnabledOf(105));
    EXPECT_FALSE(EnabledOf(107));
    const plat::ShownControl* list = Closed().Control(109);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->items, (std::vector<std::string>{"单色", "16 色", "256 色", "真彩色"}));
    // The last of the four entries, true colour, matching the 24 bits a PNG gets when no depth is
    // named.
    EXPECT_EQ(list->selection, 3);
    EXPECT_EQ(PictureOf(e->Out()).width, 200);
}

TEST_F(Dialog, EditsKeepSizeAndResolutionTogether) {
    struct Case {
        const char* name;
        std::vector<plat::ResponderAction> actions;
        const char *width, *height, *hdpi, *vdpi;
    };
    // An edit of a size recalculates its resolution, and the other way round, and with box 116
    // ticked the second axis follows. Typing 96 as the height gives 96 / 2 = 48 dpi and so 4 * 48
    // = 192 pixels across. In the case of the box ticked again the height first grows to 2 * 300 =
    // 600 and then returns to 2 * 96 = 192.
    const Case cases[] = {
        {"width with the aspect kept", {Text(101, "800")}, "800", "400", "200", "200"},
        {"height with the aspect kept", {Text(103, "96")}, "192", "96", "48", "48"},
        {"width alone", {Check(116, 0), Text(101, "800")}, "800", "192", "200", "96"},
        {"height alone", {Check(116, 0), Text(103, "300")}, "384", "300", "96", "150"},
        {"horizontal resolution with the aspect kept", {Text(112, "50")}, "200", "100", "50", "50"},
        {"horizontal resolution alone", {Check(116, 0), Text(112, "50")}, "200", "192", "50", "96"},
        {"vertical resolution alone", {Check(116, 0), Text(114, "300")}, "384", "600", "96", "300"},
        // Ticking the box again brings the vertical resolution to the horizontal one.
        {"aspect ticked again", {Check(116, 0), Text(114, "300"), Check(116, 1)}, "384", "192", "96", "96"},
        {"defaults", {Text(101, "800"), Click(200)}, "384", "192", "96", "96"},
    };
    for (const Case& c : cases) {
        auto actions = c.actions;
        // Snap has to stand between the edits and OK: earlier it would miss them, and after OK the
        // dialog is gone.
        actions.push_back(Snap());
        actions.push_back(Click(plat::IDOK));
        script->ForName("BITOPTIONSDLG", actions);
        auto e = DialogExport("png");
        e->Write(kDrawing);
        EXPECT_EQ(TextOf(101), c.width) << c.name;
        EXPECT_EQ(TextOf(103), c.height) << c.name;
        EXPECT_EQ(TextOf(112), c.hdpi) << c.name;
        EXPECT_EQ(TextOf(114), c.vdpi) << c.name;
        // The saved image is compared too, so values shown in the dialog but not taken over into
        // the export would fail.
        const Picture p = PictureOf(e->Out());
        EXPECT_EQ(std::to_string(p.width), c.width) << c.name;
        EXPECT_EQ(std::to_string(p.height), c.height) << c.name;
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(Dialog, BadNumbersAreCorrectedWithAMessage) {
    struct Case {
        int edit;
        const char* typed;
        const char* message;
        const char* corrected;
    };
    const Case cases[] = {
        {101, "0", kBadSize, "1"},
        {103, "x", kBadSize, "1"},
        {112, "0", kBadDpi, "1"},
        {114, "-", kBadDpi, "1"},
    };
    for (const Case& c : cases) {
        // Unticking the aspect box first keeps the correction to the axis that was typed into.
        // Each wrong entry is set to 1 with one message, and the export then goes on: a width of 0
        // ends as an image one pixel wide.
        script->ForName("BITOPTIONSDLG", {Check(116, 0), Text(c.edit, c.typed), Snap(), Click(plat::IDOK)});
        script->ForText(c.message, {Answer(plat::IDOK)});
        auto e = DialogExport("png");
        e->Write(kDrawing);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string("非法值: ") + c.message})) << c.typed;
        EXPECT_EQ(TextOf(c.edit), c.corrected) << c.typed;
        EXPECT_EQ(e->DeleteResult(), 1) << c.typed;
        // A new responder for each case starts with an empty record, so Boxes() shows only that
        // case's message. The failure handler belongs to the old object and has to be registered
        // again, and the new one must be installed explicitly because the scope installed the
        // first.
        script = std::make_shared<plat::ScriptResponder>();
        script->OnFailure([this](const std::string& report) { failures.push_back(report); });
        plat::SetResponder(script);
    }
    EXPECT_TRUE(failures.empty());
}

// The system takes bitmaps over 32767 pixels: the dialog lets the width
// through and the creation refuses it.
TEST_F(Dialog, AWidthBeyondTheLimitPassesTheDialogButNotTheCreation) {
    script->ForName("BITOPTIONSDLG", {Text(101, "40000"), Snap(), Click(plat::IDOK)});
    auto e = DialogExport("png");
    EXPECT_EQ(e->Script("create"), "create -> null\n");
    // The text still reads 40000 just before OK, so the dialog did not correct it; the report
    // below then comes from the creation.
    EXPECT_EQ(TextOf(101), "40000");
    EXPECT_EQ(e->Reports(), (std::vector<uint16_t>{17003}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(Dialog, TheChosenDepthIsSaved) {
    struct Case {
        const char* extension;
        const char* item;
        int bits;
    };
    const Case cases[] = {
        {"png", "256 色", 8}, {"png", "单色", 1}, {"bmp", "16 色", 4}, {"tif", "真彩色", 24}};
    for (const Case& c : cases) {
        // The entry is chosen by its text, since its position depends on the format: 256 colours
        // is the third entry for a PNG but the first for a JPEG.
        script->ForName("BITOPTIONSDLG", {Select(109, c.item), Click(plat::IDOK)});
        auto e = DialogExport(c.extension);
        e->Write(kDrawing);
        EXPECT_EQ(PictureOf(e->Out()).bits, c.bits) << c.extension << " " << c.item;
    }
    EXPECT_TRUE(failures.empty());
}

// The Default button picks the list entry for the screen's depth.
TEST_F(Dialog, TheDefaultButtonPicksTheScreensDepth) {
    struct Case {
        int screenBits;
        const char* extension;
        std::string selected;
    };
    // The screen's depth is fitted to what the format offers: 32 bits select true colour, while a
    // GIF has 256 colours at most and gets that entry on the same screen.
    const Case cases[] = {{32, "png", "真彩色"}, {8, "png", "256 色"}, {8, "jpg", "256 色"},
                          {32, "jpg", "真彩色"}, {4, "tif", "16 色"},  {32, "gif", "256 色"}};
    for (const Case& c : cases) {
        plat::ScreenConfig screen;
        screen.bitsPerPixel = c.screenBits;
        plat::SetScreenConfig(screen);
        // The first entry is selected before the button is pressed, because a PNG already opens on
        // true colour and a button that did nothing would then pass.
        script->ForName("BITOPTIONSDLG", {Select(109, "#0"), Click(200), Snap(), Click(plat::IDOK)});
        auto e = DialogExport(c.extension);
        e->Write(kDrawing);
        const plat::ShownControl* list = Closed().Control(109);
        ASSERT_NE(list, nullptr);
        // A list without a selection gives a negative index, which would turn into a huge one in
        // the conversion below, so the test stops here.
        ASSERT_GE(list->selection, 0) << c.extension << " on " << c.screenBits;
        EXPECT_EQ(list->items[size_t(list->selection)], c.selected) << c.extension << " on " << c.screenBits;
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(Dialog, JpegQualityIsCheckedAtOk) {
    // Automatic compression is switched off first because it holds the quality field. OK with 101
    // shows the message and leaves the dialog open, so the script can type 35 and press OK again.
    script->ForName("BITOPTIONSDLG",
                    {Check(105, 0), Text(107, "101"), Click(plat::IDOK), Text(107, "35"), Click(plat::IDOK)});
    script->ForText(kBadQuality, {Answer(plat::IDOK)});
    // An empty option string lets the export store its choices, which are read from the profile
    // below.
    auto e = DialogExport("jpg", "");
    e->Write(kDrawing);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string("非法值: ") + kBadQuality}));
    EXPECT_EQ(e->DeleteResult(), 1);
    auto keys = Section(e->Profile());
    EXPECT_EQ(keys["Quality"], "35");
    EXPECT_EQ(keys["自动"], "0");
    EXPECT_TRUE(failures.empty());
}

TEST_F(Dialog, AutomaticCompressionHoldsTheQuality) {
    script->ForName("BITOPTIONSDLG", {Snap(), Click(plat::IDOK)});
    auto e = DialogExport("jpg");
    e->Write(kDrawing);
    EXPECT_TRUE(EnabledOf(105));
    // Control 105 is the automatic setting: ticked at the start, it disables the quality field
    // 107. For a PNG both are disabled.
    EXPECT_EQ(Closed().Control(105)->check, 1);
    EXPECT_FALSE(EnabledOf(107));
    const plat::ShownControl* list = Closed().Control(109);
    ASSERT_NE(list, nullptr);
    // A JPEG is offered only two of the four depths, so positions in this list differ from those
    // for a PNG.
    EXPECT_EQ(list->items, (std::vector<std::string>{"256 色", "真彩色"}));
}

// Without spatial information on offer the dialog ends above that group.
TEST_F(Dialog, TheSpatialGroupShowsOnlyWhenOffered) {
    struct Case {
        int32_t control;
        bool shown;
    };
    for (const Case& c : {Case{0x10, false}, Case{0x30, true}}) {
        int height = 0, belowGroup = 0;
        // Measures the open dialog: the distance from the top of control 117, the first of the
        // spatial group, to the dialog's lower edge. When the group is cut off only the frame is
        // left there, so at most 8 pixels are allowed.
        script->ForName("BITOPTIONSDLG", {Call([&](plat::HWND dialog) {
                                              RECT frame{}, item{};
                                              plat::GetWindowRect(dialog, &frame);
                                              plat::GetWindowRect(plat::GetDlgItem(dialog, 117), &item);
                                              height = frame.bottom - frame.top;
                                              belowGroup = frame.bottom - item.top;
                                          }),
                                          Snap(), Click(plat::IDOK)});
        auto e = DialogExport("tif", "ForgetOptions=1", c.control);
        e->Write(kDrawing);
        for (int id = 117; id <= 122; ++id)
            EXPECT_EQ(EnabledOf(id), c.shown) << c.control << " " << id;
        // Shows that the measuring call ran. Otherwise both values would still be 0 and the check
        // for the hidden group, 0 <= 8, would pass without a dialog.
        EXPECT_GT(height, 0);
        if (c.shown)
            EXPECT_GT(belowGroup, 50) << "the group is inside the dialog";
        else
            EXPECT_LE(belowGroup, 8) << "the dialog ends at the group";
    }
}

// A georeferenced TIFF exported at 384 x 192, its size changed in the dialog.
struct Rescale : Dialog {
    static constexpr const char* kGeoreferenced =
        "window 0,2000 4000,-2000\n"
        "projection 4 lon0=-117\ndatum 3\n"
        "georef 3 0,0 500000,3800000 384,0 504000,3800000 0,192 500000,3798000\n"
        "polyline 0,0 4000,2000";
    // The given size agrees with the control points, which lie at pixels 0 and 384 across and 0
    // and 192 down. The request takes only the address, so the data is a member that lives through
    // the whole test.
    ExportData data{0, 384, 192, nullptr};

    // Flags 3 give the initial size and allow the reference to be rescaled; flags 1 give the size
    // only.
    std::unique_ptr<testkit::ProcessorExport> GeoExport(int32_t flags) {
        data.flags = flags;
        auto e = DialogExport("tif", "ForgetOptions=1,SaveRefInfoAsESRIWorld=1", 0x10 | 0x20 | 0x40);
        e->Probe().Request().opData = &data;
        return e;
    }
    // Reads numbers until the end or the first text that is not one. A missing file gives an empty
    // list, so callers check the length before indexing.
    static std::vector<double> World(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::vector<double> values;
        double v = 0;
        while (in >> v)
            values.push_back(v);
        return values;
    }
};

TEST_F(Rescale, TheWorldFileFollowsTheNewSize) {
    // With the aspect kept, the width of 768 already brings the height to 384; typing that height
    // again leaves the size as it is.
    script->ForName("BITOPTIONSDLG", {Text(101, "768"), Text(103, "384"), Click(plat::IDOK)});
    script->ForText(kRescale, {Answer(plat::IDYES)});
    auto e = GeoExport(3);
    e->Write(kGeoreferenced);
    ASSERT_EQ(e->DeleteResult(), 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string("位图: ") + kRescale}));
    const Picture p = PictureOf(e->Out());
    EXPECT_EQ(p.width, 768);
    EXPECT_EQ(p.height, 384);
    const std::vector<double> world = World(e->Path("out.tfw"));
    ASSERT_EQ(world.size(), 6u);
    // The area on the ground stays 4000 by 2000 units while the pixels double, so a pixel shrinks
    // from 4000 / 384 = 10.42 to 4000 / 768 = 5.21 units. The vertical step is negative because
    // rows run downward and northings upward.
    EXPECT_NEAR(world[0], 4000.0 / 768, 1e-9);
    EXPECT_NEAR(world[3], -2000.0 / 384, 1e-9);
    // The centre of the upper-left pixel of the new size.
    EXPECT_NEAR(world[4], 500000 + world[0] / 2, 1e-6);
    EXPECT_NEAR(world[5], 3800000 + world[3] / 2, 1e-6);
    EXPECT_TRUE(failures.empty());
}

TEST_F(Rescale, NoPutsTheDialogBackToTheGivenSize) {
    // Answering No keeps the dialog open with the given size restored, which is why the snapshot
    // follows OK and the script needs Cancel to end the dialog.
    script->ForName("BITOPTIONSDLG", {Text(101, "768"), Click(plat::IDOK), Snap(), Click(plat::IDCANCEL)});
    script->ForText(kRescale, {Answer(plat::IDNO)});
    auto e = GeoExport(3);
    EXPECT_EQ(e->Script("create"), "create -> null\n");
    EXPECT_EQ(TextOf(101), "384");
    EXPECT_EQ(TextOf(103), "192");
    EXPECT_TRUE(failures.empty());
}

// A georeference that may not be rescaled holds the size while it is to be saved.
TEST_F(Rescale, AFixedGeoreferenceHoldsTheSize) {
    script->ForName("BITOPTIONSDLG", {Snap(), Click(plat::IDOK)});
    auto e = GeoExport(1);
    e->Write(kGeoreferenced);
    // Control 118, saving as GeoTIFF, is ticked at the start, and with a reference that must keep
    // its size this disables the size, resolution and aspect controls. The other reference formats
    // can still be chosen, as 119 shows.
    EXPECT_EQ(Closed().Control(118)->check, 1);
    EXPECT_FALSE(EnabledOf(101));
    EXPECT_FALSE(EnabledOf(114));
    EXPECT_FALSE(EnabledOf(116));
    EXPECT_TRUE(EnabledOf(119));
    EXPECT_EQ(TextOf(101), "384");
    // Ignoring the reference frees the size again.
    std::filesystem::remove(e->Path("out.tfw"));
    // Control 117 has to be clicked before the width is typed, because the size fields are
    // disabled until the reference is ignored. The option string still asks for a world file, but
    // ignoring the reference overrides that.
    script->ForName("BITOPTIONSDLG", {Click(117), Text(101, "500"), Click(plat::IDOK)});
    auto again = GeoExport(1);
    again->Write(kGeoreferenced);
    EXPECT_EQ(PictureOf(again->Out()).width, 500);
    EXPECT_FALSE(std::filesystem::exists(again->Path("out.tfw")));
    EXPECT_TRUE(failures.empty());
}

// ---- the palette -----------------------------------------------------------------

struct Palette : Options {
    ~Palette() override { plat::SetScreenConfig(plat::ScreenConfig{}); }
    // The palette selected into the export's context while it is open.
    std::vector<plat::PALETTEENTRY> DuringExport(int screenBits, plat::HPALETTE* selected = nullptr) {
        // The screen is set before the export is made, since the palette is chosen at creation
        // from the display's depth.
        plat::ScreenConfig screen;
        screen.bitsPerPixel = screenBits;
        plat::SetScreenConfig(screen);
        auto e = Export("png", "ForgetOptions=1");
        EXPECT_EQ(e->Script("create"), "create -> odc\n");
        // The context and its palette are looked at between create and Write, because Write ends
        // the export and the context goes with it.
        auto dc = static_cast<plat::HDC>(e->Probe().Calls().GetAssociatedDC(e->Probe().Odc()));
        auto palette = static_cast<plat::HPALETTE>(plat::GetCurrentObject(dc, plat::OBJ_PAL));
        if (selected)
            *selected = palette;
        std::vector<plat::PALETTEENTRY> entries(256);
        // The buffer is cut to the number of entries copied, so its size tells the caller how
        // large the palette is.
        entries.resize(plat::GetPaletteEntries(palette, 0, 256, entries.data()));
        e->Write("window 0,2000 4000,-2000\nset fillstyle 1\nset fillcolor 0x3366CC\npolygon 1000,1500 "
                 "3000,1500 3000,500 1000,500");
        EXPECT_EQ(e->DeleteResult(), 1);
        // Reset on every call, so an image that cannot be loaded leaves 0 and not the colour found
        // for the screen before.
        pixel = 0;
        HVBitmap b;
        if (b.LoadFromFile(e->Out().string().c_str(), 1) == 1)
            pixel = b.GetPixelColor(192, 96) & 0xFFFFFF;
        return entries;
    }
    uint32_t pixel = 0;
};

TEST_F(Palette, APaletteScreenGetsTheCubeAndTheGreys) {
    const std::vector<plat::PALETTEENTRY> entries = DuringExport(8);
    // 6 * 6 * 6 = 216 cube colours and 20 greys. The test stops at another size, since the entries
    // below are read up to index 235.
    ASSERT_EQ(entries.size(), 236u);
    struct Entry {
        size_t index;
        int red, green, blue;
    };
    // Cube entries lie at 36 * red + 6 * green + blue with levels 0 to 5 in steps of 51, so 36 +
    // 12 + 3 holds levels 1, 2, 3, that is 51, 102, 153. Grey i follows at 216 + i with the value
    // i * 255 / 19 cut to a whole number: i = 9 gives 120 and i = 18 gives 241.
    const Entry expected[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 51},
        {6, 0, 51, 0},
        {36, 51, 0, 0},
        {36 + 12 + 3, 51, 102, 153},
        {215, 255, 255, 255},
        {216, 0, 0, 0},
        {217, 13, 13, 13},
        {218, 26, 26, 26},
        {225, 120, 120, 120},
        {234, 241, 241, 241},
        {235, 255, 255, 255},
    };
    for (const Entry& x : expected) {
        EXPECT_EQ(entries[x.index].peRed, x.red) << x.index;
        EXPECT_EQ(entries[x.index].peGreen, x.green) << x.index;
        EXPECT_EQ(entries[x.index].peBlue, x.blue) << x.index;
    }
    for (const plat::PALETTEENTRY& e : entries)
        EXPECT_EQ(e.peFlags, plat::PC_NOCOLLAPSE);
    // The section stays true colour: a colour off the cube comes through as drawn.
    EXPECT_EQ(pixel, 0x3366CCu);
}

TEST_F(Palette, OtherScreensMakeNone) {
    for (int bits : {32, 16, 4}) {
        plat::HPALETTE selected = nullptr;
        DuringExport(bits, &selected);
        // With no palette of its own the context still holds the stock one. The handle was fetched
        // while the export was open and is only compared here, not used.
        EXPECT_EQ(static_cast<void*>(selected), plat::GetStockObject(plat::DEFAULT_PALETTE)) << bits;
        EXPECT_EQ(pixel, 0x3366CCu) << bits;
    }
}

} // namespace
