// CFile over the file system, CMemFile and CSharedFile.
#include "MfcTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace plat;
using mfctest::ThrownClass;

// Gives each test a fresh directory of its own under /tmp, so leftovers from one test can't affect
// another and a test may count the directory's entries exactly. Path builds names inside it, and
// TearDown removes it with whatever the test left there.
class CFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/hv_cfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const char* name) const { return folder_ + "/" + name; }
    // Opens the path with a CFile of its own, so it sees what the file system holds under that
    // name and not the state of a writer still open in the test. The string is sized from
    // GetLength before the read, and a short read fails the test.
    static std::string ReadAll(const std::string& path) {
        CFile file(path.c_str(), CFile::modeRead);
        std::string bytes(size_t(file.GetLength()), '\0');
        EXPECT_EQ(file.Read(bytes.data(), UINT(bytes.size())), bytes.size());
        return bytes;
    }

    std::string folder_;
};

TEST_F(CFileTest, WritesSeeksAndReads) {
    const std::string path = Path("data.bin");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
        file.Write("0123456789", 10);
        EXPECT_EQ(file.GetLength(), 10u);
        // The offset counts back from the end and the result is the new position from the start:
        // 10 - 4 = 6.
        EXPECT_EQ(file.Seek(-4, CFile::end), 6u);
        char four[5] = {};
        // Four bytes remain after position 6, so a request for 8 returns 4 and the fifth element
        // keeps the zero that ends the string.
        EXPECT_EQ(file.Read(four, 8), 4u);
        EXPECT_STREQ(four, "6789");
        // At the end of the file a read answers 0 and doesn't throw.
        EXPECT_EQ(file.Read(four, 1), 0u);
        // Cuts the file from 10 bytes to 3 although the position is already past that; the reread
        // after Close confirms "012".
        file.SetLength(3);
        EXPECT_EQ(file.GetLength(), 3u);
        EXPECT_EQ(file.GetFileName(), "data.bin");
        EXPECT_EQ(file.GetFilePath(), path.c_str());
        file.Close();
    }
    EXPECT_EQ(ReadAll(path), "012");
}

TEST_F(CFileTest, OpenFailuresCarryTheCauseAndErrno) {
    // The same object serves each failed Open below. It has still not been opened when the last
    // check writes to it, which is why that Write throws.
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(Path("missing").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    // The parent directories don't exist, and modeCreate makes the file but not the folders
    // leading to it.
    EXPECT_FALSE(file.Open(Path("no/such/folder").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
    // The path exists but names a directory, so the cause is accessDenied and not fileNotFound.
    EXPECT_FALSE(file.Open(folder_.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);

    // Open reports failure by its return value and the error object, while the opening constructor
    // has no return value and throws the same cause.
    int cause = 0;
    EXPECT_EQ(ThrownClass([&] { CFile thrown(Path("missing").c_str(), CFile::modeRead); }, &cause),
              RUNTIME_CLASS(CFileException));
    EXPECT_EQ(cause, CFileException::fileNotFound);
    EXPECT_EQ(ThrownClass([&] { file.Write("x", 1); }), RUNTIME_CLASS(CFileException));
}

TEST_F(CFileTest, AFailedRewriteLeavesTheOldFile) {
    const std::string path = Path("table.dat");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write("old contents", 12);
    } // closed (and committed) by the destructor
    EXPECT_EQ(ReadAll(path), "old contents");

    // The exception unwinds through the destructor of file with no Close before it. The destructor
    // in the block above commits its 12 bytes, but here the 15 bytes written must be dropped and
    // the old contents kept.
    EXPECT_EQ(ThrownClass([&] {
                  CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
                  file.Write("half of the new", 15);
                  AfxThrowArchiveException(CArchiveException::genericException);
              }),
              RUNTIME_CLASS(CArchiveException));
    EXPECT_EQ(ReadAll(path), "old contents");

    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    file.Write("new", 3);
    EXPECT_EQ(ReadAll(path), "old contents"); // not before Close
    file.Close();
    EXPECT_EQ(ReadAll(path), "new");
    // One entry means that neither the abandoned write nor the finished one left a second file
    // beside table.dat.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST(CMemFile, GrowsSeeksPastTheEndAndDetaches) {
    CMemFile file(16);
    file.Write("abc", 3);
    // Seeking past the end is allowed. The next write lands at 10 and makes the length 11, and the
    // gap from 3 to 9 reads as seven zero bytes.
    file.Seek(10, CFile::begin);
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(mfctest::Contents(file), std::string("abc\0\0\0\0\0\0\0z", 11));
    // Forces repeated growth far beyond the 16 given to the constructor: 11 + 10000 * 10 = 100011
    // bytes.
    for (int i = 0; i < 10000; ++i)
        file.Write("0123456789", 10);
    EXPECT_EQ(file.GetLength(), 100011u);
    int cause = 0;
    EXPECT_EQ(ThrownClass([&] { file.Seek(-1, CFile::begin); }, &cause), RUNTIME_CLASS(CFileException));
    EXPECT_EQ(cause, CFileException::badSeek);

    // Ownership of the memory passes to the caller, who releases it with free, and the file is
    // left empty.
    BYTE* bytes = file.Detach();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[100010], '9');
    std::free(bytes);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CMemFile, AFixedBufferDoesNotGrow) {
    BYTE buffer[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    CMemFile file(buffer, sizeof buffer);
    EXPECT_EQ(file.GetLength(), 8u);
    char two[2];
    // Reading and writing share one position, so after two bytes are read the write lands at index
    // 2, directly in the caller's array.
    EXPECT_EQ(file.Read(two, 2), 2u);
    file.Write("ab", 2);
    EXPECT_EQ(buffer[2], 'a');
    // Position 8 is the end of the caller's buffer. One more byte would need growth, so the write
    // throws and the length stays 8.
    file.SeekToEnd();
    EXPECT_EQ(ThrownClass([&] { file.Write("x", 1); }), RUNTIME_CLASS(CMemoryException));
    EXPECT_EQ(file.GetLength(), 8u);
}

TEST(CSharedFile, DetachHandsOverABlockOfTheDataSize) {
    CSharedFile file(GMEM_MOVEABLE, 4096);
    CString text("shared bytes");
    {
        // The archive buffers its output, so it has to go out of scope before the length is taken
        // and the block detached.
        CArchive ar(&file, CArchive::store);
        ar << text << DWORD(7);
    }
    const ULONGLONG length = file.GetLength();
    HGLOBAL block = file.Detach();
    ASSERT_NE(block, nullptr);
    // The block is as large as the data, not the 4096 given to the constructor, and it is handed
    // over unlocked.
    EXPECT_EQ(GlobalSize(block), length);
    EXPECT_EQ(GlobalLockCount(block), 0u);
    EXPECT_EQ(file.GetLength(), 0u);

    CSharedFile reader;
    // FALSE forbids growth, which is what makes the write at the end throw below.
    reader.SetHandle(block, FALSE);
    CArchive ar(&reader, CArchive::load);
    CString back;
    DWORD seven = 0;
    // Values must be read in the order they were stored, the string first and then the DWORD.
    ar >> back >> seven;
    EXPECT_EQ(back, text);
    EXPECT_EQ(seven, 7u);
    EXPECT_EQ(ThrownClass([&] { reader.SeekToEnd(), reader.Write("x", 1); }),
              RUNTIME_CLASS(CMemoryException));
    // reader frees the block when it goes.
}

} // namespace
