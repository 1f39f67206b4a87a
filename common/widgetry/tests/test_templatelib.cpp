/*
 * Checks how template libraries are written to files and read back, down to the bytes and with
 * damaged input. WriteThree fills the fixture's library and saves it, and tests then compare files
 * and arrays with that member. Record serializes a single template, which supplies both the
 * expected file contents and the offsets at which a file is cut or altered.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxFile.h>
#include <widgetry/TemplateLibrary.h>

namespace template_library_test {

using hvc::CMTXArray;
using hvc::CMTXElement;
using hvc::CTemplateArray;
using hvc::LibraryRead;
using widgetry_test::ReadFile;
using widgetry_test::WriteFile;

CMTXElement Element(uint16_t kind, int code) {
    CMTXElement e;
    e.kind = kind;
    e.code = code;
    std::strcpy(e.fontItem.face, kind == hvc::MTX_LETTER ? "Symbol" : "Times New Roman");
    return e;
}

// A template: a main symbol with `strings` empty sub-texts, the first
// placed above it.
CMTXArray Template(int code, int strings) {
    CMTXArray t;
    CMTXElement main = Element(hvc::MTX_LETTER, code);
    main.height = 20;
    for (int i = 0; i < strings; ++i) {
        CMTXArray sub;
        CMTXElement start = Element(hvc::MTX_LINE, 0);
        sub.Add(start);
        sub.alignment = 8;
        // The offset differs per string, -15 for the first and -14 for the second, so swapped
        // sub-texts would give a different record.
        sub.offset = {-15.0 + i, -25.0};
        main.subTexts.Add(sub);
    }
    t.Add(main);
    return t;
}

// The archive record of a text.
std::string Record(const CMTXArray& text) {
    plat::CMemFile memory;
    {
        // The inner block ends the archive's life before the length is read. Its destructor
        // flushes buffered data, without which the record could come out short.
        plat::CArchive ar(&memory, plat::CArchive::store);
        text.Store(ar);
    }
    // Taken before Detach, which leaves the memory file empty.
    const size_t size = size_t(memory.GetLength());
    // Detach hands the buffer over to the caller, so it has to be released with free below.
    plat::BYTE* bytes = memory.Detach();
    std::string record(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return record;
}

class TemplateLibraryFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Started()); }
    std::string Path(const char* name) const { return host.Path(name).string(); }

    // A library of three templates written to name; its bytes.
    std::string WriteThree(const char* name) {
        // Appends to the fixture's library, so a second call in one test would write six
        // templates. The sub-text counts 2, 0 and 1 cover records with and without sub-texts.
        for (CMTXArray t : {Template(0x53, 2), Template(0xF2, 0), Template(0xD6, 1)})
            library.Add(t);
        std::string error;
        EXPECT_TRUE(hvc::WriteTemplateLibrary(Path(name).c_str(), library, error)) << error;
        return ReadFile(Path(name));
    }

    widgetry_test::WidgetryHost host;
    CTemplateArray library;
};

TEST_F(TemplateLibraryFile, AnEmptyLibraryIsItsCount) {
    std::string error;
    ASSERT_TRUE(hvc::WriteTemplateLibrary(Path("empty.lbt").c_str(), library, error)) << error;
    EXPECT_EQ(ReadFile(Path("empty.lbt")), std::string(4, '\0'));
    EXPECT_EQ(hvc::ReadTemplateLibrary(Path("empty.lbt").c_str(), library), LibraryRead::ok);
    EXPECT_EQ(library.GetSize(), 0);
}

TEST_F(TemplateLibraryFile, TemplatesLoadBackInOrder) {
    const std::string bytes = WriteThree("three.lbt");
    // The count, then each record as the arrays write it.
    EXPECT_EQ(bytes,
              std::string("\x03\0\0\0", 4) + Record(library[0]) + Record(library[1]) + Record(library[2]));
    // Starts with one template so that appending shows: it stays at 0 and the file's three land at
    // 1 to 3.
    CTemplateArray back;
    CMTXArray first = Template(0x41, 0);
    back.Add(first); // reading appends
    ASSERT_EQ(hvc::ReadTemplateLibrary(Path("three.lbt").c_str(), back), LibraryRead::ok);
    ASSERT_EQ(back.GetSize(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Record(back[i + 1]), Record(library[i])) << i;
    EXPECT_EQ(back[1][0].subTexts.GetSize(), 2);
    EXPECT_EQ(back[3][0].code, 0xD6);
}

// A damaged file gives the templates before the damage and says so.
TEST_F(TemplateLibraryFile, DamageKeepsWhatCameBefore) {
    const std::string bytes = WriteThree("three.lbt");
    // The end of the first record, past the 4-byte count. The next offset ends the second record
    // and so starts the third.
    const size_t first = 4 + Record(library[0]).size();
    const size_t second = first + Record(library[1]).size();
    struct Case {
        const char* name;
        std::string bytes;
        LibraryRead expected;
        int kept;
    };
    std::string moreThanThere = bytes;
    // Changes the low byte of the little-endian count, so the file claims nine templates but holds
    // three. All three are kept, and the failed read of a fourth marks the damage.
    moreThanThere[0] = 9;
    std::string badKind = bytes;
    // The kind of the first element of the third template.
    const size_t head = 4 + 32 + 32 + 4 + 16 + 4 + 2 + 16 + 4;
    badKind[second + head] = 7;
    // A cut at first + 1 leaves one byte of the second record, so only the first template is kept.
    // Two bytes are half a count, so nothing is.
    const Case cases[] = {
        {"cut in the third", bytes.substr(0, bytes.size() - 10), LibraryRead::damaged, 2},
        {"count past the records", moreThanThere, LibraryRead::damaged, 3},
        {"kind 7 in the third", badKind, LibraryRead::damaged, 2},
        {"cut in the count", bytes.substr(0, 2), LibraryRead::damaged, 0},
        {"empty file", "", LibraryRead::damaged, 0},
        {"cut after the first", bytes.substr(0, first + 1), LibraryRead::damaged, 1},
    };
    for (const Case& c : cases) {
        WriteFile(Path("damaged.lbt"), c.bytes);
        // A new array for each case, since reading appends and the kept count would otherwise add
        // up.
        CTemplateArray back;
        EXPECT_EQ(hvc::ReadTemplateLibrary(Path("damaged.lbt").c_str(), back), c.expected) << c.name;
        EXPECT_EQ(back.GetSize(), c.kept) << c.name;
    }
}

TEST_F(TemplateLibraryFile, MissingFilesAndFailedWrites) {
    CTemplateArray back;
    // A file that cannot be opened is told apart from a damaged one, and the array stays empty.
    EXPECT_EQ(hvc::ReadTemplateLibrary(Path("none.lbt").c_str(), back), LibraryRead::cannotOpen);
    EXPECT_EQ(hvc::ReadTemplateLibrary("", back), LibraryRead::cannotOpen);
    EXPECT_EQ(back.GetSize(), 0);

    const std::string before = WriteThree("kept.lbt");
    // A folder in the way, or a folder that is not there: refused, and the
    // earlier library stays as it was.
    std::filesystem::create_directory(host.Path("folder.lbt"));
    std::string error;
    EXPECT_FALSE(hvc::WriteTemplateLibrary(Path("folder.lbt").c_str(), library, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(hvc::WriteTemplateLibrary(Path("nowhere/x.lbt").c_str(), library, error));
    EXPECT_EQ(ReadFile(Path("kept.lbt")), before);
}

TEST_F(TemplateLibraryFile, ThePathIsTheGivenOneOrBesideTheModule) {
    hvc::Globals().templateLibrary = "/data/mine.lbt";
    // The path comes back as given, although the test never creates that file.
    EXPECT_STREQ(hvc::TemplateLibraryPath().GetString(), "/data/mine.lbt");
    hvc::Globals().templateLibrary = "";
    const std::string path = hvc::TemplateLibraryPath().GetString();
    // Only the file name and the existence of its folder are checked, since the folder depends on
    // where the module is.
    EXPECT_EQ(std::filesystem::path(path).filename(), "template.lbt");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path())) << path;
}

} // namespace template_library_test
