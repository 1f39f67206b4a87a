/*
 * Exercises the recent-file list through its plain function calls, with a profile file in a
 * temporary directory as its storage. Start writes the profile and loads the list, Set puts paths
 * at the front, and Entries and Labels read back the list and the menu built from it. Key reads
 * the profile itself, so it shows stored changes only after rflTerminate has written them. The
 * calls take no list handle: the list is process-wide state, and a test ends one list before it
 * starts another.
 */
#include <toolbase/RecentFiles.h>

#include <platform/base/Menu.h>
#include <platform/base/Profile.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

char kSection[] = "Recent File List";

// A recent-file list over a temporary profile file.
class RecentFiles : public testing::Test {
protected:
    void Start(const std::string& contents = "") {
        profile_ = dir_.Write("host.ini", contents).string();
        rflInitialize(profile_.data(), kSection);
    }
    // The by-value string gives rflSetFile a writable buffer. A failed ASSERT leaves only this
    // helper, so the test itself runs on.
    void Set(std::string path) { ASSERT_EQ(rflSetFile(path.data()), 1) << path; }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        char path[300];
        // Stops at the first index that yields no characters, so the list length need not be known
        // here.
        for (int i = 0; rflGetFile(i, path, sizeof path) > 0; ++i)
            out.push_back(path);
        return out;
    }
    std::string Key(const char* key) {
        char value[300];
        plat::GetPrivateProfileString(kSection, key, "<none>", value, sizeof value, profile_.c_str());
        return value;
    }
    std::vector<std::string> Labels(plat::HMENU menu) {
        std::vector<std::string> out;
        for (int i = 0; i < plat::GetMenuItemCount(menu); ++i) {
            char text[100];
            plat::GetMenuString(menu, unsigned(i), text, sizeof text, plat::MF_BYPOSITION);
            out.push_back(plat::IsMenuSeparator(menu, i) ? "---" : text);
        }
        return out;
    }
    // This also runs after tests that have already ended their list, so rflTerminate has to accept
    // a second call.
    void TearDown() override { rflTerminate(profile_.data(), kSection); }

    testkit::TempDir dir_;
    std::string profile_;
};

} // namespace

TEST_F(RecentFiles, MostRecentFirstAndCaseKept) {
    Start();
    Set("a.txt");
    Set("b.txt");
    // A path already in the list moves to the front instead of appearing twice.
    Set("a.txt");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.txt", "b.txt"}));
    Set("A.TXT"); // another file on this system
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A.TXT", "a.txt", "b.txt"}));
    Set("c.txt");
    Set("d.txt"); // the fifth distinct path drops the oldest
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d.txt", "c.txt", "A.TXT", "a.txt"}));
    // The buffer starts non-empty so that the check below proves an index past the end clears it.
    char out[8] = "x";
    EXPECT_EQ(rflGetFile(4, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(rflGetFile(-1, out, sizeof out), 0);
    // Three bytes hold two characters and the terminator, and the result counts the characters
    // copied: 2.
    EXPECT_EQ(rflGetFile(0, out, 3), 2); // cut to the buffer
    EXPECT_STREQ(out, "d.");
    char empty[] = "";
    EXPECT_EQ(rflSetFile(empty), 0);
    EXPECT_EQ(rflSetFile(nullptr), 0);
}

TEST_F(RecentFiles, ReadsAndWritesTheProfile) {
    // With a length of 3 only File1 to File3 are read. The blank File2 is skipped, so File3
    // becomes the second entry.
    Start("[Recent File "
          "List]\nMaxRFL=3\nFile1=/data/one.grd\nFile2=\nFile3=/data/three.grd\nFile4=/data/four\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"/data/one.grd", "/data/three.grd"}));
    // Saving writes the entries without gaps: three.grd moves from File3 to File2, and File3, now
    // unused but within the length, is blanked. It also empties the list.
    rflTerminate(profile_.data(), kSection);
    EXPECT_EQ(Key("File1"), "/data/one.grd");
    EXPECT_EQ(Key("File2"), "/data/three.grd");
    EXPECT_EQ(Key("File3"), "");
    EXPECT_EQ(Key("File4"), "/data/four"); // beyond the length: left alone
    EXPECT_TRUE(Entries().empty());

    // Without MaxRFL the length is 4, so File3 and File4 are written blank and File5 is never
    // created.
    Start("[Recent File List]\nFile1=x\nFile2=y\n");
    rflTerminate(profile_.data(), kSection);
    EXPECT_EQ(Key("File1"), "x");
    EXPECT_EQ(Key("File2"), "y");
    EXPECT_EQ(Key("File3"), "");
    EXPECT_EQ(Key("File4"), "");
    EXPECT_EQ(Key("File5"), "<none>");
}

TEST_F(RecentFiles, LengthIsHeldToSix) {
    // A length of 9 is cut to 6: File6 is read while File7 and File9 are neither read nor changed.
    Start("[Recent File List]\nMaxRFL=9\nFile9=nine\nFile7=seven\nFile6=six\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"six"}));
    // Seven paths for six places push out "1", which leaves "2" as the oldest entry and so in
    // File6.
    for (const char* p : {"1", "2", "3", "4", "5", "6", "7"})
        Set(p);
    EXPECT_EQ(Entries().size(), 6u);
    rflTerminate(profile_.data(), kSection);
    EXPECT_EQ(Key("File6"), "2");
    EXPECT_EQ(Key("File7"), "seven");

    // With a length of 0 setting a path still reports success, but nothing is kept.
    Start("[Recent File List]\nMaxRFL=0\nFile1=x\n");
    Set("y");
    EXPECT_TRUE(Entries().empty());
}

TEST_F(RecentFiles, MenuItemsReplaceTheirPredecessors) {
    Start();
    plat::HMENU menu = plat::CreatePopupMenu();
    plat::AppendMenu(menu, plat::MF_STRING, 1, "&Open");
    plat::AppendMenu(menu, plat::MF_STRING, 2, "E&xit");
    Set("/srv/b.dat");
    Set("/srv/a.dat");
    ASSERT_EQ(rflAddToMenu(menu, 1, 100), 1);
    EXPECT_EQ(Labels(menu),
              (std::vector<std::string>{"&Open", "---", "&1 /srv/a.dat", "&2 /srv/b.dat", "E&xit"}));
    EXPECT_EQ(plat::GetMenuItemID(menu, 2), 100u);
    EXPECT_EQ(plat::GetMenuItemID(menu, 3), 101u);

    Set("/srv/c.dat");
    // Position 4 counts the separator and two file items of the previous call. Once those three
    // are removed Exit stands at 4 - 3 = 1, and the new block must go in there.
    ASSERT_EQ(rflAddToMenu(menu, 4, 100), 1); // the host passes the place of Exit
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"&Open", "---", "&1 /srv/c.dat", "&2 /srv/a.dat",
                                                      "&3 /srv/b.dat", "E&xit"}));
    plat::DestroyMenu(menu);
}

TEST_F(RecentFiles, LabelsShortenLongPaths) {
    Start();
    testkit::TempDir work;
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    struct Case {
        std::string path;
        std::string shown;
    };
    // Asked back from the system, which may report the directory in another form than work.Path()
    // does.
    const std::string here = std::filesystem::current_path().string();
    const Case cases[] = {
        {"C:\\PROJECTS\\SURVEY\\NORTH\\AREA\\SITE12.DAT", "C:\\PROJECTS\\...\\SITE12.DAT"},
        {"/home/user/projects/survey/north/area/site12.dat", "/home/user/.../site12.dat"},
        {here + "/inside.dat", "inside.dat"},
        {"/short/path.dat", "/short/path.dat"},
        {"/a/" + std::string(30, 'n') + ".dat", ".../" + std::string(30, 'n') + ".dat"},
    };
    plat::HMENU menu = plat::CreatePopupMenu();
    for (const Case& c : cases) {
        Set(c.path);
        // Each round replaces the previous items, so command 200 is always the path just set.
        rflAddToMenu(menu, 0, 200);
        char label[200];
        plat::GetMenuString(menu, 200, label, sizeof label, plat::MF_BYCOMMAND);
        EXPECT_EQ(label, "&1 " + c.shown) << c.path;
    }
    plat::DestroyMenu(menu);
    // The working directory belongs to the whole process; it must be restored before work goes out
    // of scope and before other tests run.
    std::filesystem::current_path(cwd);
}
