/*
 * Drives the menu window with injected input and checks what it shows and does: its layout,
 * hovering, cursor, starts, failure box and the picture on several screen depths. A window test
 * sets up the fixture, calls Open(), acts, and then compares the entries, the pixels and the
 * recorded starts, sounds and boxes. Expected positions are worked out from text measured in the
 * window, so they follow the font. LaunchFor is also called directly, without a window, on folders
 * made for the purpose. The last two tests clear the start hook, so that a real child process is
 * started or fails to start.
 */
#include "MenuFixture.h"

#include <platform/base/FormatMessage.h>
#include <platform/base/Process.h>
#include <platform/base/Resource.h>

#include <testkit/Fixtures.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace plat;
namespace fs = std::filesystem;

namespace discmenu::testing {
namespace {

// The entry numbers used throughout these tests index this table: 0 installs, 1 and 2 need the
// viewer, 3 to 5 are the demos and 6 closes the menu.
const char* const kLabels[kEntryCount] = {
    "Install Talvex", "Read Me", "Explore the CD", "Lumeo Demo", "Brevanta Demo", "Trelmo Demo", "Exit"};

// Measures through the window's own device context, so the size is that of the font the window
// draws with.
SIZE TextSize(HWND hwnd, const char* text) {
    HDC dc = GetDC(hwnd);
    SIZE s{};
    GetTextExtentPoint32(dc, text, int(std::strlen(text)), &s);
    ReleaseDC(hwnd, dc);
    return s;
}

TEST_F(MenuTest, LaysOutTheEntriesBelowEachOtherWithTheirMarkers) {
    ASSERT_TRUE(Open());
    // Two heights matter: that of "ABC" sizes the markers, while the tallest label sets the
    // distance between rows.
    const int h = TextSize(hwnd_, "ABC").cy;
    int t = 0;
    for (const char* label : kLabels)
        t = std::max<int>(t, TextSize(hwnd_, label).cy);
    ASSERT_GT(h, 0);
    EXPECT_EQ(MenuTextHeight(hwnd_), h);

    for (int k = 0; k < kEntryCount; ++k) {
        SCOPED_TRACE(kLabels[k]);
        const MenuEntry& e = Entry(k);
        // With a tallest label of 16 pixels the rows start at 11, 39 and 67: a step of 28, which
        // leaves 12 pixels between them.
        const int top = t - 5 + k * (t + 12);
        const SIZE label = TextSize(hwnd_, kLabels[k]);
        EXPECT_STREQ(e.label, kLabels[k]);
        EXPECT_EQ(e.rect.left, 30);
        EXPECT_EQ(e.rect.top, top);
        EXPECT_EQ(e.rect.right, 30 + label.cx);
        EXPECT_EQ(e.rect.bottom, top + label.cy);
        // With h = 16 the corners are (14, top), (14, top + 16) and (22, top + 8): a triangle
        // pointing right, its tip 8 pixels short of the label.
        EXPECT_EQ(e.triangle[0].x, 30 - h);
        EXPECT_EQ(e.triangle[0].y, top);
        EXPECT_EQ(e.triangle[1].x, 30 - h);
        EXPECT_EQ(e.triangle[1].y, top + h);
        EXPECT_EQ(e.triangle[2].x, 30 - h + h / 2);
        EXPECT_EQ(e.triangle[2].y, (top + top + h) / 2);
        EXPECT_EQ(e.hovered, 0);
        EXPECT_EQ(e.marker, kRestMarker);
        EXPECT_EQ(e.text, kRestText);
        // At rest the marker is white and the label black on the picture.
        EXPECT_EQ(Pixel(MarkerMiddle(k)), kRestMarker);
        EXPECT_TRUE(AnyPixel(e.rect, kRestText));
    }
    const int32_t actions[kEntryCount] = {kInstall,      kReadMe,     kExplore, kLumeoDemo,
                                          kBrevantaDemo, kTrelmoDemo, kExit};
    // The action is what LaunchFor is given, so a label paired with the wrong one would start
    // another program.
    for (int k = 0; k < kEntryCount; ++k)
        EXPECT_EQ(Entry(k).action, actions[k]);
}

TEST_F(MenuTest, TheClientAreaIsThePictureCentredInTheWorkArea) {
    // Both cases expect the same place: an empty work area has to fall back to the whole screen of
    // 1920 by 1080.
    struct Case {
        const char* what;
        RECT work;
    } cases[] = {
        {"whole screen", RECT{0, 0, 1920, 1080}},
        {"empty work area", RECT{0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Open(), because the window takes its place when it is created.
        SystemParametersInfo(SPI_SETWORKAREA, 0, const_cast<RECT*>(&c.work), 0);
        ASSERT_TRUE(Open());
        RECT client, window;
        GetClientRect(hwnd_, &client);
        GetWindowRect(hwnd_, &window);
        EXPECT_EQ(client.right, PictureWidth());
        EXPECT_EQ(client.bottom, PictureHeight());
        // Left plus right is twice the centre, so it is compared with the full width. The slack of
        // 1 is for odd sizes: a window 501 wide at 709 ends at 1210, and the sum is 1919.
        EXPECT_LE(std::abs((window.left + window.right) - 1920), 1);
        EXPECT_LE(std::abs((window.top + window.bottom) - 1080), 1);
        EXPECT_EQ(GetWindowTextString(hwnd_), kWindowTitle);
        // The next Open() overwrites hwnd_, and TearDown would then miss this window.
        DestroyWindow(hwnd_);
    }
    // A work area that leaves no room at the centre pushes the window inside it.
    RECT corner{0, 0, 400, 200};
    // The picture is larger than this area both ways, so centring it there would give negative
    // coordinates; 0 is expected instead.
    SystemParametersInfo(SPI_SETWORKAREA, 0, &corner, 0);
    ASSERT_TRUE(Open());
    RECT window;
    GetWindowRect(hwnd_, &window);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
}

TEST_F(MenuTest, HoveringPlaysOneSoundPerEntryAndTurnsItRed) {
    ASSERT_TRUE(Open());
    // This corner is clear of the entries, so the sounds counted below come from the entries
    // alone.
    Move(POINT{PictureWidth() - 5, PictureHeight() - 5});
    EXPECT_TRUE(RecordedSounds().empty());

    // Across two entries, with several moves inside each.
    for (int dx : {0, 3, -3})
        Move(POINT{LabelMiddle(1).x + dx, LabelMiddle(1).y});
    for (int dx : {0, 2})
        Move(POINT{LabelMiddle(2).x + dx, LabelMiddle(2).y});
    std::vector<SoundRequest> sounds = RecordedSounds();
    // Five moves give two sounds, because a sound belongs to entering an entry and not to moving
    // within it.
    ASSERT_EQ(sounds.size(), 2u);
    for (const SoundRequest& s : sounds) {
        // A number sign before digits is the text form of a numbered resource, here 101.
        EXPECT_EQ(s.sound, "#101");
        EXPECT_EQ(s.flags, SND_RESOURCE | SND_ASYNC);
        EXPECT_TRUE(s.result); // the resource is there and is a sound
    }

    // Read Me was left and is at rest again; Explore is red, marker included.
    EXPECT_EQ(Entry(1).hovered, 0);
    // The pixels are checked besides the fields, since a changed field without a repaint would
    // leave the old colour on the screen.
    EXPECT_EQ(Pixel(MarkerMiddle(1)), kRestMarker);
    EXPECT_FALSE(AnyPixel(Entry(1).rect, kHoverColour));
    EXPECT_EQ(Entry(2).hovered, 1);
    EXPECT_EQ(Entry(2).marker, kHoverColour);
    EXPECT_EQ(Entry(2).text, kHoverColour);
    EXPECT_EQ(Pixel(MarkerMiddle(2)), kHoverColour);
    EXPECT_TRUE(AnyPixel(Entry(2).rect, kHoverColour));

    // Coming back into an entry plays again.
    Move(LabelMiddle(1));
    EXPECT_EQ(RecordedSounds().size(), 3u);
}

// The pointer may leave the window straight from an entry, with no move
// inside the window after it: the leave restores the entry, silently.
TEST_F(MenuTest, LeavingTheWindowFromAnEntryRestoresIt) {
    ASSERT_TRUE(Open());
    Move(LabelMiddle(3));
    // If the entry were not hovered by now, finding it at rest after the leave would prove
    // nothing.
    ASSERT_EQ(Entry(3).hovered, 1);
    plat::InjectMouseLeave(hwnd_);
    PumpMenu(hwnd_);
    EXPECT_EQ(Entry(3).hovered, 0);
    EXPECT_EQ(Pixel(MarkerMiddle(3)), kRestMarker);
    EXPECT_FALSE(AnyPixel(Entry(3).rect, kHoverColour));
    // The count is still that of the first entering, so the leave made no sound.
    EXPECT_EQ(RecordedSounds().size(), 1u);
    // Back over it, it is red again and heard again.
    Move(LabelMiddle(3));
    EXPECT_EQ(Entry(3).hovered, 1);
    // The second sound shows that the leave really reset the entry; one still taken for hovered
    // would stay quiet.
    EXPECT_EQ(RecordedSounds().size(), 2u);
}

TEST_F(MenuTest, TheMarkerBelongsToItsEntry) {
    ASSERT_TRUE(Open());
    // Over the triangle, left of the label, the entry is hovered too.
    Move(MarkerMiddle(3));
    EXPECT_EQ(Entry(3).hovered, 1);
    Click(MarkerMiddle(3));
    // A click on the marker starts the same program as one on the label would.
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].argv, std::vector<std::string>{"/media/disc/DEMOS/LUMEO/SETUP"});
}

TEST_F(MenuTest, TheCursorIsAHandOverAnEntryOnly) {
    ASSERT_TRUE(Open());
    // Comparing handles works because loading this cursor again gives the same shared handle.
    HCURSOR hand = LoadCursor(PLAT_THIS_MODULE(), kHandCursorName);
    ASSERT_NE(hand, nullptr);
    Move(LabelMiddle(0));
    EXPECT_EQ(GetCursor(), hand);
    Move(POINT{PictureWidth() - 10, 10});
    EXPECT_EQ(CursorId(GetCursor()), CursorId(LoadCursor(nullptr, IDC_ARROW)));
    // The window answers WM_SETCURSOR without touching the cursor.
    Move(LabelMiddle(0));
    // TRUE ends the handling of the message, so the default procedure does not put the class's
    // cursor back over the hand.
    EXPECT_EQ(SendMessage(hwnd_, WM_SETCURSOR, WPARAM(uintptr_t(hwnd_)), 1), TRUE);
    EXPECT_EQ(GetCursor(), hand);
}

// The folder in these paths need not exist: names that are not found are passed on as the menu
// spells them, in capitals.
TEST_F(MenuTest, EachEntryStartsItsProgram) {
    struct Case {
        int entry;
        std::vector<std::string> argv;
    } cases[] = {
        {0, {"/media/disc/SETUP"}},
        {1, {"/usr/bin/xdg-open", "/media/disc/README.TXT"}},
        {2, {"/usr/bin/xdg-open", "/media/disc/"}},
        {3, {"/media/disc/DEMOS/LUMEO/SETUP"}},
        {4, {"/media/disc/DEMOS/BREVANTA/SETUP"}},
        {5, {"/media/disc/DEMOS/TRELMO/SETUP"}},
    };
    ASSERT_TRUE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(kLabels[c.entry]);
        // Emptied for each case, so that the size of 1 counts this click alone.
        starts_.clear();
        Click(LabelMiddle(c.entry));
        ASSERT_EQ(starts_.size(), 1u);
        EXPECT_EQ(starts_[0].argv, c.argv);
        EXPECT_EQ(starts_[0].folder, "/media/disc/");
    }
    EXPECT_TRUE(Boxes().empty());

    // Between the rows and outside every entry nothing happens.
    starts_.clear();
    // Three pixels below the label is inside the gap of at least 12 pixels that separates the
    // rows.
    Click(POINT{LabelMiddle(0).x, Entry(0).rect.bottom + 3});
    // Level with the first label but far to its right: the clickable area ends with the label and
    // does not span the row.
    Click(POINT{PictureWidth() - 10, LabelMiddle(0).y});
    EXPECT_TRUE(starts_.empty());
    EXPECT_TRUE(IsWindow(hwnd_));

    Click(LabelMiddle(6));
    EXPECT_TRUE(starts_.empty());
    // Exit destroys the window while the click is being pumped, so hwnd_ must not be used for
    // input after this.
    EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(MenuTest, EnterInstallsWhereverTheMouseIsAndEscapeCloses) {
    ASSERT_TRUE(Open());
    // A demo is hovered, so a start of the hovered entry would show up as a different path.
    Move(LabelMiddle(4));
    Key(VK_RETURN);
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].argv, std::vector<std::string>{"/media/disc/SETUP"});
    // The second Enter is pressed with the pointer off the entries, where it has to install just
    // the same.
    Move(POINT{PictureWidth() - 10, 10});
    Key(VK_RETURN);
    EXPECT_EQ(starts_.size(), 2u);
    Key(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(hwnd_));
    // Escape closes the window without adding a start.
    EXPECT_EQ(starts_.size(), 2u);
}

TEST_F(MenuTest, WithoutAViewerReadMeAndExploreDoNothingSilently) {
    // The hook reads viewer_ at every call, so clearing it here, after SetUp, is enough.
    viewer_.reset();
    ASSERT_TRUE(Open());
    Click(LabelMiddle(1));
    Click(LabelMiddle(2));
    EXPECT_TRUE(starts_.empty());
    // A missing viewer is not treated like a failed start, which would bring up a box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MenuTest, AFailedStartShowsTheCommandAndTheSystemsMessage) {
    startError_ = ERROR_FILE_NOT_FOUND;
    ASSERT_TRUE(Open());
    Click(LabelMiddle(1));
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->caption, "Error");
    // The text is the argument list joined by blanks, a line feed, and the system's message, which
    // brings its own line end.
    EXPECT_EQ(boxes[0]->text,
              "/usr/bin/xdg-open /media/disc/README.TXT\nThe system cannot find the file specified.\r\n");
    // The style also carries the buttons, so the icon bits are masked out before comparing.
    EXPECT_EQ(boxes[0]->style & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(boxes[0]->owner, nullptr);
}

TEST_F(MenuTest, AFailureTextOf300CharactersOrMoreShowsNothing) {
    startError_ = ERROR_FILE_NOT_FOUND;
    const std::string message = SystemErrorText(ERROR_FILE_NOT_FOUND);
    // The text is FOLDER "SETUP" LF message: choose the folder's length so that
    // the text has the length wanted.
    for (size_t length : {size_t(298), size_t(299), size_t(300), size_t(301), size_t(600)}) {
        SCOPED_TRACE(length);
        // The message has 44 characters and "SETUP" with its line feed 6, so a text of 298 needs a
        // folder of 248: two slashes round 246 letters.
        const size_t folderLength = length - message.size() - std::strlen("SETUP\n");
        options_.folder = "/" + std::string(folderLength - 2, 'd') + "/";
        starts_.clear();
        // Each round gets a fresh responder, so that Boxes() counts this round's box and not the
        // earlier ones.
        responder_ = std::make_shared<ScriptResponder>(ScriptResponder::Unscripted::Default);
        SetResponder(responder_);
        ASSERT_TRUE(Open());
        Key(VK_RETURN);
        ASSERT_EQ(starts_.size(), 1u);
        // Checks the sum above first; with a wrong length the box count would say nothing about
        // the limit.
        ASSERT_EQ(FailureText(starts_[0].argv, ERROR_FILE_NOT_FOUND).size(), length);
        // A text of 299 characters is the longest of these that is shown; at 300 the start fails
        // without a box.
        EXPECT_EQ(Boxes().size(), length < 300 ? 1u : 0u);
        DestroyWindow(hwnd_);
    }
}

TEST_F(MenuTest, ThePictureShowsExactlyOnEveryScreenDepth) {
    struct Case {
        // Colours are compared at 32 and 24 bits, and at 8 bits through the palette. Depths of 16
        // and 4 bits cannot hold the picture's colours exactly, so there the labels alone are
        // checked.
        int bits;
        bool palette;
        bool exact;
    } cases[] = {
        {32, false, true}, {24, false, true}, {16, false, false}, {8, true, true}, {4, false, false}};
    // Points on the panel, a contour band and a contour line.
    const POINT probes[] = {{PictureWidth() - 1, 0}, {150, 250}, {300, 120}, {460, 260}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ScreenConfig screen;
        screen.bitsPerPixel = c.bits;
        // The depth has to be set before Open(), since the window decides on a palette for the
        // screen it is created on.
        SetScreenConfig(screen);
        ASSERT_TRUE(Open());
        EXPECT_EQ(MenuUsesPalette(hwnd_), c.palette);
        if (c.exact) {
            for (POINT p : probes)
                EXPECT_EQ(Pixel(p), PictureColour(p.x, p.y)) << p.x << "," << p.y;
        }
        // The labels still show on every depth.
        EXPECT_TRUE(AnyPixel(Entry(0).rect, kRestText));
        DestroyWindow(hwnd_);
    }
}

TEST_F(MenuTest, OnAPaletteScreenThePictureIsShownThroughItsOwnPalette) {
    ScreenConfig screen;
    screen.bitsPerPixel = 8;
    SetScreenConfig(screen);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(MenuUsesPalette(hwnd_));
    // Each colour of the picture has its place in the system palette.
    HDC dc = GetDC(hwnd_);
    std::vector<PALETTEENTRY> system(256);
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, system.data()), 256u);
    ReleaseDC(hwnd_, dc);
    BITMAPINFOHEADER header = Header();
    const unsigned char* table = data::kPicture + header.biSize;
    // The table's order is blue, green, red. A colour may sit at any place in the system palette,
    // because realising a palette maps its entries to whatever places are free.
    for (uint32_t k = 0; k < header.biClrUsed; ++k) {
        const unsigned char* q = table + 4 * k;
        bool found = std::any_of(system.begin(), system.end(), [&](const PALETTEENTRY& e) {
            return e.peRed == q[2] && e.peGreen == q[1] && e.peBlue == q[0];
        });
        EXPECT_TRUE(found) << "colour " << k;
    }
    // Coming to the front it realises its palette again and redraws.
    ValidateRect(hwnd_, nullptr);
    // The answer 1 says that the window realised its palette.
    EXPECT_EQ(SendMessage(hwnd_, WM_QUERYNEWPALETTE, 0, 0), 1);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(hwnd_, &update, FALSE));
    // Paints the update just found, so that the pixel is read from the redrawn picture.
    PumpMenu(hwnd_);
    EXPECT_EQ(Pixel(POINT{300, 120}), PictureColour(300, 120));
}

TEST_F(MenuTest, WithoutAPaletteThePaletteMessagesChangeNothing) {
    ASSERT_TRUE(Open());
    // With nothing left to repaint, an update found after the two messages would have been caused
    // by them.
    ValidateRect(hwnd_, nullptr);
    EXPECT_EQ(SendMessage(hwnd_, WM_QUERYNEWPALETTE, 0, 0), 0);
    EXPECT_EQ(SendMessage(hwnd_, WM_PALETTECHANGED, 0, 0), 0);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(hwnd_, &update, FALSE));
}

TEST_F(MenuTest, APictureThatCannotBeReadFailsTheWindow) {
    // The first four bytes announce a header of 40 bytes, while there are seven in total.
    static const unsigned char kBroken[] = {40, 0, 0, 0, 1, 2, 3};
    const ResourceEntry broken[] = {{ResourceType::Bitmap, 0, kPictureName, kBroken, sizeof kBroken}};
    // Takes the place of the good picture under the same name, which Open() then meets.
    RegisterResources(PLAT_THIS_MODULE(), broken, 1);
    EXPECT_EQ(Open(), nullptr);
    // Puts the good picture back. That the window now opens shows that the picture alone had
    // stopped it.
    RegisterMenuResources();
    EXPECT_NE(Open(), nullptr);
}

// ---- where the programs are found ----

TEST(LaunchFor, FindsTheDiscsNamesIgnoringCaseAndDropsExe) {
    testkit::TempDir disc;
    const std::string folder = (disc / "my disc").string() + "/";
    fs::create_directories(disc / "my disc" / "Demos" / "lumeo");
    // A near miss: a search that took DEMOS2 for DEMOS would find BREVANTA here, while the case
    // below expects it to be missing.
    fs::create_directories(disc / "my disc" / "DEMOS2" / "BREVANTA");
    disc.Write("my disc/setup", "");
    disc.Write("my disc/Demos/lumeo/Setup", "");
    disc.Write("my disc/ReadMe.txt", "");
    MenuHooks hooks;
    hooks.findProgram = [](std::string_view) { return std::optional<std::string>("/bin/xdg-open"); };
    // Names are matched one folder at a time. For BREVANTA the first part is found as "Demos", the
    // next is not, and from there on the menu's own spelling is kept.
    struct Case {
        int32_t action;
        std::vector<std::string> argv;
    } cases[] = {
        {kInstall, {folder + "setup"}},
        {kLumeoDemo, {folder + "Demos/lumeo/Setup"}},
        // Missing parts stay as the disc names them, so the failure says what was looked for.
        {kBrevantaDemo, {folder + "Demos/BREVANTA/SETUP"}},
        {kTrelmoDemo, {folder + "Demos/TRELMO/SETUP"}},
        {kReadMe, {"/bin/xdg-open", folder + "ReadMe.txt"}},
        {kExplore, {"/bin/xdg-open", folder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::optional<Launch> launch = LaunchFor(c.action, folder, hooks);
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->argv, c.argv);
        EXPECT_EQ(launch->folder, folder);
    }
    // Exit and a number that is no action both give no launch.
    EXPECT_FALSE(LaunchFor(kExit, folder, hooks));
    EXPECT_FALSE(LaunchFor(2, folder, hooks));
}

// ---- real programs ----

// Waits (at most a minute) for a file a child writes.
bool AppearsSoon(const fs::path& file) {
    // 6000 rounds of 10 milliseconds make up the minute. An empty file does not count, as its
    // writer may not be done.
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(file) && fs::file_size(file) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(MenuTest, EnterStartsTheRealSetupInAFolderWithBlanks) {
    testkit::TempDir disc;
    fs::path folder = disc / "Disc With Blanks";
    fs::create_directories(folder);
    fs::path out = disc / "started.txt";
    // The script writes its working folder, its own path and its arguments to a side file and then
    // renames it, so the awaited name appears with its content complete.
    fs::path setup =
        disc.Write("Disc With Blanks/SETUP", "#!/bin/sh\n"
                                             "{ pwd; for a in \"$0\" \"$@\"; do echo \"$a\"; done; } > \"" +
                                                 out.string() +
                                                 ".part\"\n"
                                                 "mv \"" +
                                                 out.string() + ".part\" \"" + out.string() + "\"\n");
    // Without the right to execute, the script could not be started.
    fs::permissions(setup, fs::perms::owner_all);
    options_.folder = folder.string() + "/";
    options_.hooks.start = nullptr; // the real StartProcess
    ASSERT_TRUE(Open());
    Key(VK_RETURN);
    ASSERT_TRUE(AppearsSoon(out));
    // The first line is the folder the program was started in, the second its path. No third line
    // means that the blanks did not split the path into arguments.
    EXPECT_EQ(testkit::ReadFile(out), folder.string() + "\n" + setup.string() + "\n");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MenuTest, AMissingRealSetupShowsTheFailureBox) {
    testkit::TempDir disc;
    options_.folder = disc.Path().string() + "/";
    // The folder is empty, so the real start fails, and the text has to match what the recorded
    // starts led to above.
    options_.hooks.start = nullptr;
    ASSERT_TRUE(Open());
    Key(VK_RETURN);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text, options_.folder + "SETUP\nThe system cannot find the file specified.\r\n");
}

} // namespace
} // namespace discmenu::testing
