#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/base/MessageBox.h>
#include <widgetry/LocalUtil.h>

namespace {

using widgetry_test::WidgetryHost;

// Puts a folder first on PATH for the length of a test.
class ScopedPath {
public:
    // The old value is copied into a string before setenv, since setenv may invalidate the pointer
    // from getenv. An unset PATH is treated as empty, and the destructor then restores it as
    // empty.
    explicit ScopedPath(const std::string& dir) {
        const char* old = std::getenv("PATH");
        old_ = old != nullptr ? old : "";
        setenv("PATH", (dir + ":" + old_).c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

TEST(InitWidgetry, WithoutCallerInstanceShowsTheInternalErrorBox) {
    std::vector<plat::MessageBoxRequest> shown;
    // The responder records the box and answers 1, so no real box waits for a user.
    plat::MessageBoxResponder previous = plat::SetMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
        shown.push_back(r);
        return 1;
    });
    IMAFNTAB table{};
    EXPECT_FALSE(hvc::InitWidgetry(table, nullptr, nullptr, nullptr));
    // Restored before the first ASSERT, because the lambda refers to a local vector and must not
    // outlive it if the test returns early.
    plat::SetMessageBoxResponder(previous);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "InitWidgetry: No global caller instance object!\r\nContact Halvorn Technical Support.");
    EXPECT_EQ(shown[0].caption, "Internal Error!");
    EXPECT_EQ(shown[0].style, plat::MB_TASKMODAL | plat::MB_ICONHAND);
}

TEST(InitWidgetry, MissingAttributeFileIsReportedAndKeepsTheTables) {
    WidgetryHost host;
    ASSERT_TRUE(host.Started());
    ScopedPath path(host.Caller().Dir().Path().string());
    // A COLORREF holds blue, green, red from the high byte down, so 0x00FACE87 is red 135, green
    // 206, blue 250.
    hvc::COLORITEM sky{"Sky", 0x00FACE87};
    hvc::Globals().colorTable.Add(sky, true);
    // The answer 1 to the first report asks for details, which arrive as a second call with 0x4000
    // added to the flags.
    host.Caller().Errors().Script({1});
    EXPECT_FALSE(hvc::InitWidgetry(host.T(), nullptr, nullptr, nullptr));
    const auto& calls = host.Caller().Errors().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0x8001);
    EXPECT_EQ(calls[0].messageId, 17834);
    EXPECT_EQ(calls[0].moduleId, 104);
    EXPECT_EQ(calls[0].eventId, 2);
    EXPECT_EQ(calls[1].flags, 0x8001 | 0x4000);
    EXPECT_EQ(calls[1].message.value_or(""), "找不到 Attrib.ini");
    EXPECT_EQ(calls[1].sourceFile.value_or(""), "HvcInter");
    EXPECT_EQ(hvc::Globals().colorTable.GetCount(), 1);
}

TEST(InitWidgetry, FindsItsFilesOnThePathAndImportsTheTables) {
    WidgetryHost host;
    ASSERT_TRUE(host.Started());
    ScopedPath path(host.Caller().Dir().Path().string());
    host.Attrib("[Colors]\nSky=135 206 250\n[Line Styles]\nDash=100 50\n[Fill Patterns]\nGrid=#-4\n");
    // An empty file is enough here, as the start only has to find it and record its path.
    widgetry_test::WriteFile(host.Path("template.lbt"), "");
    ASSERT_TRUE(hvc::InitWidgetry(host.T(), nullptr, nullptr, "Prefix"));
    hvc::HvcGlobals& g = hvc::Globals();
    EXPECT_EQ(std::string(g.attributeFile), host.Path("Attrib.ini").string());
    EXPECT_EQ(std::string(g.templateLibrary), host.Path("template.lbt").string());
    EXPECT_EQ(g.colorTable.GetCount(), 1);
    EXPECT_EQ(g.lineStyleTable.GetCount(), 1);
    EXPECT_GE(g.lineStyleTable.GetImaStyle(0), 1000);
    EXPECT_EQ(g.fillPatternTable.GetCount(0), 1);
    // A null prefix keeps the one given before; no template library is no failure.
    std::filesystem::remove(host.Path("template.lbt"));
    ASSERT_TRUE(hvc::InitWidgetry(host.T(), nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(g.profilePrefix), "Prefix");
    EXPECT_EQ(std::string(g.templateLibrary), "");
    EXPECT_TRUE(host.ReportedIds().empty());
}

// The colours are read before the oversized pattern section, so Sky is already in its table when
// the start fails with 17871.
TEST(InitWidgetry, ASectionTooLargeFailsTheStart) {
    WidgetryHost host;
    ASSERT_TRUE(host.Started());
    std::string text = "[Fill Patterns]\n";
    for (int i = 0; text.size() < 40000; ++i)
        text += "Pattern" + std::to_string(i) + "=#-2\n";
    EXPECT_FALSE(host.Init("[Colors]\nSky=1 2 3\n" + text));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17871});
    EXPECT_EQ(hvc::Globals().colorTable.GetCount(), 1)
        << "tables read before the failure keep what they read";
}

TEST(Reporting, WithoutErrorFunctionOnlyBeeps) {
    testkit::CallerOptions options;
    options.withErrorFunction = false;
    testkit::CallerInstanceFixture caller(options);
    EXPECT_FALSE(hvc::SignalError(hvc::kUserError, 17833, "x"));
}

TEST(Reporting, DetailsFormatTheMessageAndCutLongOnes) {
    testkit::CallerInstanceFixture caller;
    // Three errors with two calls each: the 1 asks for details and the 0 answers the details call.
    // The odd entries of Calls therefore hold the formatted messages.
    caller.Errors().Script({1, 0, 1, 0, 1});
    hvc::SetErrorSource("ColorTable", 12);
    hvc::SignalError(hvc::kUserError, 17833, "C:\\data\\a.ini");
    hvc::SignalError(hvc::kUserError, 9999);
    std::string longName(300, 'a');
    // The character fills bytes 253 to 255. A cut at 255 bytes would keep two of its three, so the
    // text must end after 253.
    longName[253] = '\xE4'; // a three-byte character across the cut
    longName[254] = '\xB8';
    longName[255] = '\xAD';
    hvc::SignalError(hvc::kUserError, 0, "%s", longName.c_str());
    const auto& calls = caller.Errors().Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].message.value_or(""), "不能写入 C:\\data\\a.ini");
    EXPECT_EQ(calls[1].sourceFile.value_or(""), "ColorTable");
    EXPECT_EQ(calls[1].line, 12);
    EXPECT_EQ(calls[3].message.value_or(""), "Unable to load error message");
    EXPECT_EQ(calls[5].message.value_or("").size(), 253u) << "255 bytes would split the character";
}

// No answer is scripted, so there is one report and no details call. The exception follows the
// report, which is why the record can be checked afterwards.
TEST(Reporting, InternalErrorsThrowTheUserException) {
    testkit::CallerInstanceFixture caller;
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>(
        [&] { hvc::SignalInternalError(hvc::kInternalError, hvc::kMsgInternal); }));
    ASSERT_EQ(caller.Errors().Calls().size(), 1u);
    EXPECT_EQ(caller.Errors().Calls()[0].flags, 0xA001);
    EXPECT_EQ(caller.Errors().Calls()[0].messageId, 17836);
}

struct ExtensionCase {
    const char* path;
    const char* extension;
    bool replace;
    const char* expected;
};

// A dot counts as the start of an extension only after the last separator, so "dir.x" and "b.c"
// are left alone. With replace false an extension is added only where there is none, and an empty
// path stays empty.
TEST(LocalUtil, FileExtensions) {
    const ExtensionCase cases[] = {
        {"C:\\dir.x\\name", ".txt", true, "C:\\dir.x\\name.txt"},
        {"name.rtf", ".txt", true, "name.txt"},
        {"name.rtf", ".txt", false, "name.rtf"},
        {"", ".txt", true, ""},
        {"a/b.c/d", ".rtf", false, "a/b.c/d.rtf"},
    };
    for (const ExtensionCase& c : cases) {
        plat::CString path(c.path);
        hvc::SetFileExtension(path, c.extension, c.replace);
        EXPECT_EQ(std::string(path), c.expected) << c.path;
    }
    EXPECT_EQ(hvc::FindFileExtension("d:name"), nullptr);
}

// The size given to SafeStrCopy includes the terminator: size 6 leaves five bytes, enough for "ab"
// and one three-byte character, while size 5 leaves four and drops that character whole.
TEST(LocalUtil, SafeStrCopyAndArchiveStringsKeepWholeCharacters) {
    char buffer[8] = "xxxxxxx";
    hvc::SafeStrCopy(buffer, "abc", 1);
    EXPECT_STREQ(buffer, "");
    hvc::SafeStrCopy(buffer, "ab宋体", 6); // "ab" and the three bytes of one character
    EXPECT_STREQ(buffer, "ab宋");
    hvc::SafeStrCopy(buffer, "ab宋体", 5);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(hvc::MidPoint(3, 8), 6);

    plat::CMemFile file;
    {
        // The inner scope destroys the storing archive, which flushes its buffer into the file
        // before the file is rewound and read.
        plat::CArchive ar(&file, plat::CArchive::store);
        hvc::WriteArchiveString(ar, "宋体宋体");
        hvc::WriteArchiveString(ar, "");
        hvc::WriteArchiveString(ar, "tail");
    }
    file.SeekToBegin();
    plat::CArchive ar(&file, plat::CArchive::load);
    char face[8];
    hvc::ReadArchiveString(ar, face, sizeof face);
    EXPECT_STREQ(face, "宋体") << "seven bytes would split the third character";
    hvc::ReadArchiveString(ar, face, sizeof face);
    EXPECT_STREQ(face, "");
    hvc::ReadArchiveString(ar, face, sizeof face);
    EXPECT_STREQ(face, "tail") << "the rest of the long string was skipped";
}

} // namespace
