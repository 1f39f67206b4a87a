/*
 * Checks splitting, joining and comparing paths as text, then the lookup on disk of a file whose
 * name may differ in case. The text tests touch no files and mix both kinds of slash. The lookup
 * test needs a case-sensitive file system, as it writes Exact.mid and exact.MID side by side.
 */
#include <string>

#include <gtest/gtest.h>

#include <platform/base/Paths.h>
#include <testkit/Fixtures.h>

using namespace plat;

namespace {

struct SplitCase {
    const char* path;
    const char* drive;
    const char* folder;
    const char* stem;
    const char* extension;
};

TEST(Paths, Split) {
    // A dot starts an extension only in the last name and not at its front, so folder.d/name and
    // folder/.profile have none; b.tar.gz splits at its last dot.
    const SplitCase cases[] = {
        {"C:\\maps\\roads.shp", "C:", "\\maps\\", "roads", ".shp"},
        {"/data/a/b.tar.gz", "", "/data/a/", "b.tar", ".gz"},
        {"dir\\sub/name", "", "dir\\sub/", "name", ""},
        {"x:name.ext", "x:", "", "name", ".ext"},
        {"a:b:c", "a:", "", "b:c", ""},
        {"folder/.profile", "", "folder/", ".profile", ""},
        {"folder.d/name", "", "folder.d/", "name", ""},
        {"name.", "", "", "name", "."},
        {"", "", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.stem, c.stem) << c.path;
        EXPECT_EQ(p.extension, c.extension) << c.path;
        // The parts keep their separators, colon and dot, so joining them gives the path back
        // unchanged.
        EXPECT_EQ(std::string(p.drive) + std::string(p.folder) + std::string(p.stem) +
                      std::string(p.extension),
                  c.path);
    }
}

TEST(Paths, Helpers) {
    EXPECT_EQ(FileNameOf("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(FolderOf("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(FolderOf("b.txt"), "");
    EXPECT_EQ(ExtensionOf("a.b/c"), "");
    EXPECT_EQ(ReplaceExtension("dir.x/map.png", ".pgw"), "dir.x/map.pgw");
    EXPECT_EQ(ReplaceExtension("map", ".pgw"), "map.pgw");
    EXPECT_EQ(ReplaceExtension("map.png", ""), "map");
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    EXPECT_EQ(JoinPath("a\\", "b"), "a\\b");
    // C:b is relative to the current folder of the drive; a slash in between would name another
    // place.
    EXPECT_EQ(JoinPath("C:", "b"), "C:b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_TRUE(EqualsIgnoringCase("Roads.DBF", "roads.dbf"));
    EXPECT_FALSE(EqualsIgnoringCase("roads.dbf", "roads.db"));
}

TEST(Paths, Companions) {
    testkit::TempDir dir;
    dir.Write("roads.DBF", "");
    dir.Write("TR01CATD.DDF", "");
    dir.Write("Exact.mid", "");
    dir.Write("exact.MID", "");
    const std::string base = dir.Path().string() + "/";
    EXPECT_EQ(FindCompanion(base + "roads.dbf"), base + "roads.DBF");
    EXPECT_EQ(FindCompanion(base + "tr01catd.ddf"), base + "TR01CATD.DDF");
    EXPECT_EQ(FindCompanion(base + "exact.MID"), base + "exact.MID") << "the exact name comes first";
    // Neither file matches exactly here, and E sorts before e in byte order, so Exact.mid is
    // taken.
    EXPECT_EQ(FindCompanion(base + "EXACT.mid"), base + "Exact.mid") << "then the smallest name";
    EXPECT_EQ(FindCompanion(base + "missing.dbf"), std::nullopt);
    EXPECT_EQ(FindCompanion(base + "nofolder/roads.dbf"), std::nullopt);
    EXPECT_EQ(FindCompanion(""), std::nullopt);
}

} // namespace
