// Files opened for writing with create replace the earlier file only when
// closed: the earlier file survives every failure and every file dropped
// without Close, paths that are no regular file are refused, and a symbolic
// link keeps pointing at the file that gets the new bytes.
#include "MFCFile.h"

#include <meshcore/Fault.h>

#include <gtest/gtest.h>
#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using grd::CMFCFile;
using grd::CMFCStdioFile;
using testkit::GrdRecorder;
using testkit::ReadFile;
using testkit::TempDir;

namespace {

constexpr unsigned kCreateWrite = CMFCFile::kModeWrite | CMFCFile::kCreate;

std::unique_ptr<CMFCFile> MakeFile(bool stdio) {
    if (stdio)
        return std::make_unique<CMFCStdioFile>();
    return std::make_unique<CMFCFile>();
}

void WriteText(CMFCFile& file, const std::string& text) {
    file.Write(text.data(), static_cast<unsigned>(text.size()));
}

// The names in dir other than the ones given.
std::vector<std::string> OtherEntries(const TempDir& dir, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

TEST(FileReplacing, TheEarlierFileStaysUntilClose) {
    for (bool stdio : {false, true}) {
        SCOPED_TRACE(stdio ? "stdio" : "file");
        TempDir dir;
        std::string path = dir.Write("f.dat", "earlier").string();
        GrdRecorder recorder;
        auto file = MakeFile(stdio);
        ASSERT_TRUE(file->Open(path.c_str(), kCreateWrite));
        WriteText(*file, "new bytes");
        EXPECT_EQ(ReadFile(path), "earlier");
        EXPECT_EQ(file->GetPosition(), 9);
        file->Close();
        EXPECT_EQ(ReadFile(path), "new bytes");
        EXPECT_EQ(OtherEntries(dir, {"f.dat"}), std::vector<std::string>{});
        EXPECT_TRUE(recorder.Messages().empty());
    }
}

// How a replacing write ends when it is not closed: the destructor puts it
// in place as it closes a plain file, but an error unwinding past the file or
// Abandon leaves the earlier file.
TEST(FileReplacing, AnUnwindingErrorOrAbandonLeavesTheEarlierFile) {
    enum class End { kDropped, kUnwound, kAbandoned };
    struct Case {
        const char* name;
        End end;
        const char* after;
    };
    const Case cases[] = {
        {"dropped", End::kDropped, "half"},
        {"unwound", End::kUnwound, "earlier"},
        {"abandoned", End::kAbandoned, "earlier"},
    };
    for (bool stdio : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stdio ? " (stdio)" : ""));
            TempDir dir;
            std::string path = dir.Write("f.dat", "earlier").string();
            GrdRecorder recorder;
            try {
                auto file = MakeFile(stdio);
                ASSERT_TRUE(file->Open(path.c_str(), kCreateWrite));
                WriteText(*file, "half");
                if (c.end == End::kUnwound)
                    throw 7;
                if (c.end == End::kAbandoned)
                    file->Abandon();
            } catch (int) {
            }
            EXPECT_EQ(ReadFile(path), c.after);
            EXPECT_EQ(OtherEntries(dir, {"f.dat"}), std::vector<std::string>{});
            EXPECT_TRUE(recorder.Messages().empty());
        }
    }
}

// A file opened while an error unwinds (in a destructor or a handler) is put
// in place all the same.
TEST(FileReplacing, AFileOpenedDuringAnUnwindingIsKept) {
    TempDir dir;
    std::string path = (dir / "f.dat").string();
    struct WritesOnUnwind {
        std::string path;
        ~WritesOnUnwind() {
            CMFCStdioFile file;
            if (file.Open(path.c_str(), kCreateWrite))
                file.WriteString("from the unwinding");
        }
    };
    try {
        WritesOnUnwind writer{path};
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(ReadFile(path), "from the unwinding");
}

TEST(FileReplacing, WhatIsNoRegularFileIsRefusedSilently) {
    TempDir dir;
    std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string targets[] = {"/dev/null", fifo, dir.Path().string()};
    for (bool stdio : {false, true}) {
        for (const std::string& target : targets) {
            SCOPED_TRACE(target + (stdio ? " (stdio)" : ""));
            GrdRecorder recorder;
            auto file = MakeFile(stdio);
            EXPECT_FALSE(file->Open(target.c_str(), kCreateWrite));
            EXPECT_FALSE(file->IsOpen());
            EXPECT_TRUE(recorder.Messages().empty());
        }
    }
    struct stat info;
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(OtherEntries(dir, {"pipe"}), std::vector<std::string>{});
}

TEST(FileReplacing, ALinkKeepsPointingAtTheReplacedFile) {
    TempDir dir;
    std::string real = dir.Write("real.dat", "earlier").string();
    std::filesystem::path link = dir / "link.dat";
    std::filesystem::create_symlink("real.dat", link);
    CMFCStdioFile file;
    ASSERT_TRUE(file.Open(link.c_str(), kCreateWrite | CMFCFile::kText));
    file.WriteString("through the link\n");
    file.Close();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "real.dat");
    EXPECT_EQ(ReadFile(real), "through the link\n");
}

// Each injected failure is reported once, with the file class's message for
// the step, the path and the code, and thrown.
TEST(FileReplacing, EveryInjectedFailureIsReportedAndKeepsTheEarlierFile) {
    for (bool stdio : {false, true}) {
        SCOPED_TRACE(stdio ? "stdio" : "file");
        TempDir dir;
        std::string path = dir.Write("f.dat", "earlier").string();
        auto reset = [&] { dir.Write("f.dat", "earlier"); };
        std::vector<std::vector<unsigned>> reported;
        auto write = [&] {
            GrdRecorder recorder;
            bool ok = true;
            try {
                auto file = MakeFile(stdio);
                if (!file->Open(path.c_str(), kCreateWrite))
                    ok = false;
                else {
                    WriteText(*file, "first ");
                    WriteText(*file, "second");
                    file->Close();
                }
            } catch (int) {
                ok = false;
            }
            std::vector<unsigned> codes;
            for (const auto& m : recorder.Of(grd::kGrdError)) {
                codes.push_back(m.code);
                EXPECT_NE(m.text.find(path + " (00000005)"), std::string::npos) << m.text;
            }
            reported.push_back(codes);
            return ok;
        };
        auto points = testkit::ForEachFileFailure(write, {path}, reset);
        ASSERT_EQ(reported.size(), points.size() + 1);
        EXPECT_EQ(reported[0], std::vector<unsigned>{});
        for (size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE(testkit::Describe(points[k]));
            // A failed open is the caller's to report; a failed write of the
            // descriptor is a write failure; the rest fails the close.
            std::vector<unsigned> expected;
            if (points[k].step == plat::FileStep::Write && !stdio)
                expected = {25063};
            else if (points[k].step != plat::FileStep::Open)
                expected = {25060};
            EXPECT_EQ(reported[k + 1], expected);
        }
    }
}

// The other writers of the library go through the same class.
TEST(FileReplacing, FaultFileWritesKeepTheEarlierFile) {
    TempDir dir;
    std::string path = dir.Write("faults.bln", "earlier\n").string();
    grd::CFaults faults;
    faults.lines = {{{0, 0}, {1, 1}}, {{2, 2}, {3, 4}, {5, 6}}};
    testkit::ForEachFileFailure(
        [&] {
            GrdRecorder recorder;
            try {
                return faults.SaveToFile(path.c_str());
            } catch (int) {
                return false;
            }
        },
        {path}, [&] { dir.Write("faults.bln", "earlier\n"); });
}

} // namespace
