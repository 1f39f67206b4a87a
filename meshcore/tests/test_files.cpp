// The file classes and the text helpers of the file readers and writers.
#include "MFCFile.h"
#include "TextUtil.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

using grd::CMFCFile;
using grd::CMFCStdioFile;
using testkit::GrdRecorder;
using testkit::TempDir;

namespace {

// Runs the descriptor class and the stream class through the same opens, reads, seeks and
// failures, then checks the text helpers with tables of inputs and results. MakeFile hands out
// either class behind the base pointer, so one test body can hold both to the same behavior. A
// refused Open returns false in silence, while the failing operations tested later send one error
// message and throw its code as an int. A GrdRecorder therefore has to exist before the operation
// it watches.
std::unique_ptr<CMFCFile> MakeFile(bool stdio) {
    if (stdio)
        return std::make_unique<CMFCStdioFile>();
    return std::make_unique<CMFCFile>();
}

// ---- Open

TEST(FileOpen, FlagsChooseDispositionAndFailureIsSilent) {
    struct Case {
        const char* name;
        const char* existing; // contents before the open; null: no file
        unsigned flags;
        bool opens;
        const char* after; // contents after open and close; null: no file
    };
    // Without kCreate a missing file stays missing and an existing one keeps its bytes, even when
    // opened for writing. With kCreate the old bytes go, unless kNoTruncate is given too.
    const Case cases[] = {
        {"missing, read", nullptr, CMFCFile::kModeRead, false, nullptr},
        {"missing, read-write", nullptr, CMFCFile::kModeReadWrite | CMFCFile::kShareReadWrite, false,
         nullptr},
        {"missing, create", nullptr, CMFCFile::kModeWrite | CMFCFile::kCreate, true, ""},
        {"missing, create keep", nullptr,
         CMFCFile::kModeReadWrite | CMFCFile::kCreate | CMFCFile::kNoTruncate, true, ""},
        {"existing, create empties", "abc", CMFCFile::kModeWrite | CMFCFile::kCreate, true, ""},
        {"existing, create keep", "abc", CMFCFile::kModeReadWrite | CMFCFile::kCreate | CMFCFile::kNoTruncate,
         true, "abc"},
        {"existing, read", "abc", CMFCFile::kModeRead | CMFCFile::kShareExclusive, true, "abc"},
        {"existing, write without create", "abc", CMFCFile::kModeWrite, true, "abc"},
    };
    for (bool stdio : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stdio ? " (stdio)" : ""));
            // A new folder for each case, so that no file from the case before can turn a
            // "missing" case into an "existing" one.
            TempDir dir;
            std::filesystem::path path = dir / "f.dat";
            if (c.existing)
                dir.Write("f.dat", c.existing);
            GrdRecorder recorder;
            auto file = MakeFile(stdio);
            EXPECT_EQ(file->Open(path.c_str(), c.flags), c.opens);
            EXPECT_EQ(file->IsOpen(), c.opens);
            if (c.opens) {
                EXPECT_EQ(file->Path(), path.string());
            }
            // Close is called after a refused open as well and must then do nothing, silently. It
            // also has to come before the contents are checked, because a creating open puts the
            // new file in place at the close.
            file->Close();
            EXPECT_TRUE(recorder.Messages().empty());
            // For the refused opens this also checks that the attempt left no empty file behind.
            EXPECT_EQ(std::filesystem::exists(path), c.after != nullptr);
            if (c.after) {
                EXPECT_EQ(testkit::ReadFile(path), c.after);
            }
        }
    }
}

TEST(FileOpen, AFolderIsRefused) {
    TempDir dir;
    GrdRecorder recorder;
    for (bool stdio : {false, true}) {
        auto file = MakeFile(stdio);
        // POSIX lets a folder be opened for reading, so success of the system call is not enough:
        // the class has to look at what it opened.
        EXPECT_FALSE(file->Open(dir.Path().c_str(), CMFCFile::kModeRead));
        EXPECT_FALSE(file->IsOpen());
    }
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST(FileOpen, NoInheritClosesTheDescriptorOnExec) {
    TempDir dir;
    std::string path = dir.Write("f.dat", "x").string();
    // Both rounds matter: the descriptor must stay inheritable without the flag and be closed on
    // exec with it.
    for (unsigned extra : {0u, unsigned(CMFCFile::kNoInherit)}) {
        CMFCFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CMFCFile::kModeRead | extra));
        int fdFlags = fcntl(file.Handle(), F_GETFD);
        EXPECT_EQ((fdFlags & FD_CLOEXEC) != 0, extra != 0);
    }
}

// ---- Reading, seeking and writing

TEST(FileIO, ReadSeekAndLengthOnBothClasses) {
    TempDir dir;
    std::string path = dir.Write("digits", "0123456789").string();
    for (bool stdio : {false, true}) {
        SCOPED_TRACE(stdio ? "stdio" : "file");
        GrdRecorder recorder;
        auto file = MakeFile(stdio);
        ASSERT_TRUE(file->Open(path.c_str(), CMFCFile::kModeRead | CMFCFile::kBinary));
        char buffer[16] = {};
        EXPECT_EQ(file->Read(buffer, 4), 4u);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        EXPECT_EQ(file->GetPosition(), 4);
        // The length leaves the position where it was.
        EXPECT_EQ(file->GetLength(), 10);
        EXPECT_EQ(file->GetPosition(), 4);
        // Seek returns the new position counted from the start: 10 - 2 = 8. That leaves two bytes
        // for the next read, which asks for 16.
        EXPECT_EQ(file->Seek(-2, CMFCFile::kEnd), 8);
        // Reading past the end gives the short count, then 0, without error.
        EXPECT_EQ(file->Read(buffer, sizeof buffer), 2u);
        EXPECT_EQ(std::string(buffer, 2), "89");
        EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(file->Read(buffer, 0), 0u);
        EXPECT_EQ(file->Seek(3, CMFCFile::kBegin), 3);
        // Relative to the position set just before: 3 + 2 = 5.
        EXPECT_EQ(file->Seek(2, CMFCFile::kCurrent), 5);
        EXPECT_EQ(file->SeekToEnd(), 10);
        file->SeekToBegin();
        EXPECT_EQ(file->GetPosition(), 0);
        EXPECT_TRUE(recorder.Messages().empty());
    }
}

TEST(FileIO, WritesReachTheFile) {
    TempDir dir;
    std::string path = (dir / "out.txt").string();
    {
        // The blocks end the life of each file object before the contents are read back. This one
        // closes explicitly, while the two below leave it to the destructor.
        CMFCStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CMFCFile::kModeWrite | CMFCFile::kCreate | CMFCFile::kText));
        file.WriteString("line 1\n");
        file.Write("xyz", 3);
        // A null pointer is accepted when the length is 0, and nothing is added to the file.
        file.Write(nullptr, 0);
        file.Close();
    }
    EXPECT_EQ(testkit::ReadFile(path), "line 1\nxyz");
    {
        // Create keeping the contents appends through the stream.
        CMFCStdioFile file;
        ASSERT_TRUE(
            file.Open(path.c_str(), CMFCFile::kModeWrite | CMFCFile::kCreate | CMFCFile::kNoTruncate));
        file.WriteString("!");
    }
    EXPECT_EQ(testkit::ReadFile(path), "line 1\nxyz!");
    {
        CMFCFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CMFCFile::kModeReadWrite));
        // An open without kCreate changes the file in place: two bytes at offset 2 turn "line"
        // into "liNE", and the rest stays.
        file.Seek(2, CMFCFile::kBegin);
        file.Write("NE", 2);
    }
    EXPECT_EQ(testkit::ReadFile(path), "liNE 1\nxyz!");
}

TEST(FileIO, ReadStringKeepsTheLineFeedAndStopsAtTheEnd) {
    TempDir dir;
    std::string path = dir.Write("lines", "one\r\ntwo\nabcdefgh\nlast").string();
    struct Case {
        unsigned mode;
        const char* first;
    };
    // Text mode reads CR LF as LF; binary mode keeps the bytes.
    const Case cases[] = {{CMFCFile::kText, "one\n"}, {CMFCFile::kBinary, "one\r\n"}};
    for (const Case& c : cases) {
        GrdRecorder recorder;
        CMFCStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CMFCFile::kModeRead | c.mode));
        char buffer[64];
        ASSERT_NE(file.ReadString(buffer, sizeof buffer), nullptr);
        EXPECT_STREQ(buffer, c.first);
        EXPECT_STREQ(file.ReadString(buffer, sizeof buffer), "two\n");
        // At most size - 1 bytes per call.
        EXPECT_STREQ(file.ReadString(buffer, 5), "abcd");
        // Size 5 leaves room for four characters and the terminator, so "abcdefgh\n" comes in
        // three parts, and the line feed alone is the last. A caller can tell a finished line by
        // its line feed.
        EXPECT_STREQ(file.ReadString(buffer, 5), "efgh");
        EXPECT_STREQ(file.ReadString(buffer, 5), "\n");
        // The last line has no line feed and is still returned. Only the call after it gives null,
        // and repeating that call gives null again, without an error.
        EXPECT_STREQ(file.ReadString(buffer, sizeof buffer), "last");
        EXPECT_EQ(file.ReadString(buffer, sizeof buffer), nullptr);
        EXPECT_EQ(file.ReadString(buffer, sizeof buffer), nullptr);
        EXPECT_TRUE(recorder.Messages().empty());
    }
}

TEST(FileIO, ReadStringIntoAStringTakesWholeLines) {
    TempDir dir;
    // The overload taking a string has no size to split at, so even 20000 characters must arrive
    // in one call, with CR LF read as LF.
    std::string longLine(20000, 'x');
    std::string path = dir.Write("lines", longLine + "\r\nend").string();
    CMFCStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CMFCFile::kModeRead | CMFCFile::kText));
    std::string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, longLine + "\n");
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "end");
    // The end is told by the return value here, not by an empty string: an empty line would still
    // hold its line feed.
    EXPECT_FALSE(file.ReadString(line));
}

// ---- Failures: reported once with the path and the error code, then thrown

struct FailureCase {
    const char* name;
    // One number serves three times: it is thrown, sent as the message's code and kept for
    // GetLastError. The errno shows up only in the text.
    int code;
    const char* message; // the message text up to the path
    unsigned error;      // the errno printed after the path
    // Runs the failing operation on a file named path (which holds "abc").
    std::function<void(const std::string& path)> run;
};

TEST(FileErrors, EveryFailureIsReportedWithPathAndCodeThenThrown) {
    const FailureCase cases[] = {
        {"write to a read-only file", 25063, "不能写入 ", EBADF,
         [](const std::string& p) {
             CMFCFile f;
             f.Open(p.c_str(), CMFCFile::kModeRead);
             f.Write("x", 1);
         }},
        {"read from a write-only file", 25062, "不能读取 ", EBADF,
         [](const std::string& p) {
             CMFCFile f;
             f.Open(p.c_str(), CMFCFile::kModeWrite);
             char b[4];
             f.Read(b, 4);
         }},
        {"seek before the start", 25064, "不能查找 ", EINVAL,
         [](const std::string& p) {
             CMFCFile f;
             f.Open(p.c_str(), CMFCFile::kModeRead);
             f.Seek(-1, CMFCFile::kBegin);
         }},
        {"seek with an unknown origin", 25064, "不能查找 ", EINVAL,
         [](const std::string& p) {
             CMFCFile f;
             f.Open(p.c_str(), CMFCFile::kModeRead);
             // On Linux lseek itself knows the value 3, as SEEK_DATA, and would succeed on this
             // file. The EINVAL therefore has to come from the class checking the origin.
             f.Seek(0, 3);
         }},
        {"close of a lost descriptor", 25060, "不能关闭 ", EBADF,
         [](const std::string& p) {
             CMFCFile f;
             f.Open(p.c_str(), CMFCFile::kModeRead);
             ::close(f.Handle());
             // The descriptor was closed behind the object's back, so this close fails with EBADF.
             // The destructor then runs while the exception unwinds and must neither report again
             // nor throw, which would end the program.
             f.Close();
         }},
        {"stdio write to a read-only file", 25063, "不能写入 ", EBADF,
         [](const std::string& p) {
             CMFCStdioFile f;
             f.Open(p.c_str(), CMFCFile::kModeRead);
             // The error must come from the write itself, with the write code 25063, and not wait
             // for the flush at close, which would give 25060.
             f.WriteString("x");
         }},
        {"stdio read from a write-only file", 25062, "不能读取 ", EBADF,
         [](const std::string& p) {
             CMFCStdioFile f;
             f.Open(p.c_str(), CMFCFile::kModeWrite);
             char b[4];
             f.Read(b, 4);
         }},
        {"stdio line from a write-only file", 25062, "不能读取 ", EBADF,
         [](const std::string& p) {
             CMFCStdioFile f;
             f.Open(p.c_str(), CMFCFile::kModeWrite);
             char b[4];
             f.ReadString(b, 4);
         }},
        {"stdio seek before the start", 25064, "不能查找 ", EINVAL,
         [](const std::string& p) {
             CMFCStdioFile f;
             f.Open(p.c_str(), CMFCFile::kModeRead);
             // The position is 0 after opening, so five bytes back from it lies before the start.
             f.Seek(-5, CMFCFile::kCurrent);
         }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.Write("f.dat", "abc").string();
        GrdRecorder recorder;
        try {
            c.run(path);
            // Reached only if the operation returned normally. ADD_FAILURE records that and lets
            // the checks below run.
            ADD_FAILURE() << "nothing thrown";
        } catch (int thrown) {
            EXPECT_EQ(thrown, c.code);
        }
        auto errors = recorder.Of(grd::kGrdError);
        // Exactly one: the file object in the case is destroyed during the unwinding, and its
        // destructor must not add a second message.
        ASSERT_EQ(errors.size(), 1u);
        char code[16];
        // The errno is printed as eight hexadecimal digits: on Linux EBADF, 9, gives "(00000009)"
        // and EINVAL, 22, gives "(00000016)".
        std::snprintf(code, sizeof code, " (%08x)", c.error);
        EXPECT_EQ(errors[0].code, static_cast<unsigned>(c.code));
        EXPECT_EQ(errors[0].text, c.message + path + code);
        EXPECT_EQ(errors[0].sourceFile, "MFCFile.cpp");
        EXPECT_EQ(grd::GetLastError(), static_cast<unsigned>(c.code));
    }
}

TEST(FileErrors, RemoveOfAMissingFileNamesIt) {
    TempDir dir;
    std::string path = (dir / "gone.grd").string();
    GrdRecorder recorder;
    // Unlike Open, Remove treats a missing file as an error and throws. The 2 in the text below is
    // ENOENT.
    EXPECT_THROW(CMFCFile::Remove(path.c_str()), int);
    ASSERT_EQ(recorder.Of(grd::kGrdError).size(), 1u);
    EXPECT_EQ(recorder.Of(grd::kGrdError)[0].text, "不能删除 " + path + " (00000002)");

    std::string there = dir.Write("there.grd", "x").string();
    CMFCFile::Remove(there.c_str());
    EXPECT_FALSE(std::filesystem::exists(there));
}

// A full device takes buffered stream output and fails only when it is
// flushed: the loss must still be reported, once.
TEST(FileErrors, DataLostOnAFullDeviceIsReportedOnce) {
    // The device is particular to some systems, Linux among them, so the test is skipped where it
    // does not exist.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* name;
        int code;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"descriptor write", 25063,
         [] {
             CMFCFile f;
             // Opened without kCreate, because a creating open refuses whatever is no regular
             // file.
             ASSERT_TRUE(f.Open("/dev/full", CMFCFile::kModeWrite));
             f.Write("x", 1);
         }},
        {"buffered text flushed at close", 25060,
         [] {
             CMFCStdioFile f;
             ASSERT_TRUE(f.Open("/dev/full", CMFCFile::kModeWrite));
             // One byte fits in the stream's buffer, so this call succeeds and the device is first
             // reached by the flush in Close. That is why the case expects the close code, 25060.
             f.WriteString("x");
             f.Close();
         }},
        {"write larger than the buffer", 25063,
         [] {
             CMFCStdioFile f;
             ASSERT_TRUE(f.Open("/dev/full", CMFCFile::kModeWrite));
             // 1 << 20 is 1048576 bytes, more than the stream buffers, so the device refuses them
             // during Write and the write code is expected.
             std::string big(1 << 20, 'x');
             f.Write(big.data(), static_cast<unsigned>(big.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrdRecorder recorder;
        EXPECT_THROW(c.run(), int);
        auto errors = recorder.Of(grd::kGrdError);
        // After a failed write the stream may still hold bytes that fail again when the destructor
        // closes it. That must not give a second message for the same loss.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, static_cast<unsigned>(c.code));
        // 1c is 28 in decimal, the ENOSPC of Linux.
        EXPECT_NE(errors[0].text.find("/dev/full (0000001c)"), std::string::npos) << errors[0].text;
    }
}

TEST(FileErrors, ADestructorReportsAFailedCloseWithoutThrowing) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    GrdRecorder recorder;
    {
        CMFCStdioFile f;
        ASSERT_TRUE(f.Open("/dev/full", CMFCFile::kModeWrite));
        // The byte is still buffered when the block ends, so the destructor's close is what fails.
        // An exception leaving a destructor would end the program, so the recorded message is the
        // only sign of the loss.
        f.WriteString("x");
    }
    auto errors = recorder.Of(grd::kGrdError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 25060u);
}

// ---- Text helpers

TEST(TextUtil, FileNamePart) {
    struct Case {
        const char* path;
        size_t offset; // where the name starts
    };
    // Both slashes separate, also mixed in one path. A path ending in a separator has an empty
    // name: "dir/" gives offset 4, the terminator.
    const Case cases[] = {
        {"C:\\a\\b.grd", 5}, {"/x/y/z.dat", 5}, {"dir/sub\\f", 8}, {"C:f.grd", 2}, {"plain", 0}, {"", 0},
        {"dir/", 4},         {"ab:c.txt", 0}, // ':' is a drive separator only in the second position
    };
    for (const Case& c : cases) {
        // Pointers are compared here, not text: the result must point into the string passed in,
        // so it lives no longer than that string.
        EXPECT_EQ(grd::GetFileNamePart(c.path), c.path + c.offset) << c.path;
    }
}

TEST(TextUtil, FindExtension) {
    struct Case {
        const char* path;
        int offset; // of the '.', -1 for none
    };
    // A dot counts only within the name: "dir.x\\file" has none, though its folder does. Among
    // several the last one wins, and a dot at the very start or end of the name counts too.
    const Case cases[] = {
        {"dir.x\\file", -1}, {".hdr", 0}, {"a/b.c.grd", 5}, {"C:\\d.e\\f", -1},
        {"name.", 4},        {"", -1},    {"C:.x", 2},      {"d.x/f.y", 5},
    };
    for (const Case& c : cases) {
        const char* expected = c.offset < 0 ? nullptr : c.path + c.offset;
        EXPECT_EQ(grd::FindExtension(c.path), expected) << c.path;
    }
}

TEST(TextUtil, ChangeExtension) {
    struct Case {
        const char* path;
        const char* extension;
        // When false, the extension is added only to a path that has none, and an existing one is
        // left alone.
        bool replace;
        const char* result;
    };
    // An empty path stays empty, so no file name is made of an extension alone. In "d.x/f" the dot
    // belongs to the folder, so ".g" is added and not swapped in.
    const Case cases[] = {
        {"w001001.dem", ".hdr", true, "w001001.hdr"},
        {"w001001.dem", ".hdr", false, "w001001.dem"},
        {"w001001", ".hdr", false, "w001001.hdr"},
        {"w001001", ".hdr", true, "w001001.hdr"},
        {"", ".hdr", true, ""},
        {"d.x/f", ".g", true, "d.x/f.g"},
        {"a.tar.gz", ".zip", true, "a.tar.zip"},
        {"C:\\maps\\site.grd", ".hvr", true, "C:\\maps\\site.hvr"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        grd::ChangeExtension(path, c.extension, c.replace);
        EXPECT_EQ(path, c.result) << c.path << " " << c.extension << " " << c.replace;
    }
}

TEST(TextUtil, CommasToBlanksLeavesQuotedCommas) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A quote without its partner protects everything up to the end of the text.
    const Case cases[] = {
        {"1.5,2,\"a,b\",4", "1.5 2 \"a,b\" 4"},
        {",,", "  "},
        {"\"open,quote", "\"open,quote"},
        {"\"\",x", "\"\" x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        grd::CommasToBlanks(text);
        EXPECT_EQ(text, c.out) << c.in;
        // The overload for raw characters edits in place, so it gets a writable copy, with the
        // extra 1 bringing the terminator along. Each comma becomes one blank, so the length does
        // not change.
        std::vector<char> raw(c.in, c.in + std::strlen(c.in) + 1);
        grd::CommasToBlanks(raw.data());
        EXPECT_STREQ(raw.data(), c.out);
    }
}

TEST(TextUtil, FormatStringGrowsToItsLimit) {
    struct Case {
        size_t length;
        bool fits;
    };
    // The limit is 8192 bytes with the terminator: 8191 characters fit, 8192 do not.
    const Case cases[] = {{0, true}, {255, true}, {300, true}, {8191, true}, {8192, false}, {20000, false}};
    for (const Case& c : cases) {
        std::string out = "before";
        std::string text(c.length, 'q');
        EXPECT_EQ(grd::FormatString(out, "%s", text.c_str()), c.fits) << c.length;
        // A refused format leaves the output as it was, so a caller that ignores the return value
        // goes on with the old text.
        EXPECT_EQ(out, c.fits ? text : "before") << c.length;
    }
    std::string out;
    ASSERT_TRUE(grd::FormatString(out, "%d-%.2f-%s", 7, 1.5, "网格"));
    EXPECT_EQ(out, "7-1.50-网格");
}

TEST(TextUtil, AngleToPseudoAngle) {
    struct Case {
        double radians;
        double pseudo;
    };
    const double pi = std::acos(-1.0);
    // The result grows by 1 per quarter turn and stays below 4 in these cases: -pi/2 counts as
    // three quarters and gives 3, and 5 pi/2 wraps to 1. Within a quarter it is not proportional
    // to the angle: for the direction (3, 1) it is 1 / (3 + 1) = 0.25, where the share of the
    // right angle would be about 0.205.
    const Case cases[] = {
        {0, 0},
        {pi / 2, 1},
        {pi, 2},
        {-pi / 2, 3},
        {pi / 4, 0.5},
        {3 * pi / 4, 1.5},
        {-3 * pi / 4, 2.5},
        {-pi / 4, 3.5},
        {5 * pi / 2, 1},
        {std::atan2(1, 3), 0.25},
    };
    for (const Case& c : cases) {
        // The inputs are rounded multiples of pi, so an exact comparison could fail in the last
        // digits.
        EXPECT_NEAR(grd::AngleToPseudoAngle(c.radians), c.pseudo, 1e-12) << c.radians;
    }
}

} // namespace
