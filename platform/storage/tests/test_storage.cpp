// Compound documents: what the writer builds reads back byte for byte, from
// memory and from a file; a document made by an independent writer lists as
// its own reader listed it; bad input answers its error kind.
#include <platform/storage/Storage.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using plat::CompoundDocument;
using plat::CompoundWriter;
using plat::StorageError;
using Bytes = std::vector<uint8_t>;

// Gives repeatable test bytes: byte i is seed + i*7 + i/512, cut to eight bits. The i*7 part alone
// repeats after 256 bytes, so the i>>9 part shifts each 512-byte block by one more, and swapped or
// repeated blocks show up as a mismatch. With seed 2, byte 290 is 2 + 2030 + 0 = 2032, stored as
// 240.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    return b;
}

// Loops because Read may hand over fewer bytes than asked for. The end of the stream (0) and a
// failure (-1) both stop the loop, and the result is cut to what arrived, so a short read shows as
// a wrong length in the caller's comparison.
Bytes ReadStream(plat::StorageStream& s) {
    Bytes out(static_cast<size_t>(s.Size()));
    size_t at = 0;
    while (at < out.size()) {
        const int64_t n = s.Read(out.data() + at, out.size() - at);
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    out.resize(at);
    return out;
}

// The reference document for the tests below. The order, Workbook before Book, matters to the
// byte-for-byte comparison with documents built in other ways. Each Pattern temporary lives until
// its AddStream call ends, so the writer has to take the bytes during the call.
Bytes BuildDocument() {
    CompoundWriter w;
    // A small stream (mini stream) and one above the 4096-byte cut-off.
    EXPECT_TRUE(w.AddStream("Workbook", Pattern(5000, 1).data(), 5000));
    EXPECT_TRUE(w.AddStream("Book", Pattern(300, 2).data(), 300));
    Bytes doc;
    StorageError error;
    EXPECT_TRUE(w.Finish(doc, error));
    return doc;
}

TEST(CompoundDocument, WrittenStreamsReadBackFromMemoryAndFile) {
    const Bytes doc = BuildDocument();
    ASSERT_TRUE(plat::HasCompoundSignature(doc.data(), doc.size()));
    testkit::TempDir dir;
    const auto path = dir.Write("doc.ole", std::string(doc.begin(), doc.end()));

    StorageError error;
    // Both ways of opening must pass the same checks. The memory document reads doc in place; doc
    // and dir are declared earlier, so they are destroyed after the documents that depend on them.
    std::unique_ptr<CompoundDocument> docs[2] = {CompoundDocument::OpenMemory(doc.data(), doc.size(), error),
                                                 CompoundDocument::Open(path.string(), error)};
    for (auto& d : docs) {
        ASSERT_TRUE(d);
        ASSERT_EQ(d->Entries().size(), 2u);
        auto wb = d->OpenStream("Workbook", error);
        ASSERT_TRUE(wb);
        EXPECT_EQ(ReadStream(*wb), Pattern(5000, 1));
        auto book = d->OpenStream("Book", error);
        ASSERT_TRUE(book);
        EXPECT_EQ(book->Size(), 300u);
        // From offset 290 of 300 ten bytes remain, so a request for 20 must answer 10 and leave
        // the position at 300.
        ASSERT_TRUE(book->Seek(290));
        uint8_t tail[20];
        EXPECT_EQ(book->Read(tail, sizeof tail), 10);
        EXPECT_EQ(tail[0], Pattern(300, 2)[290]);
        // One past the end is refused, and the position must stay where the read left it.
        EXPECT_FALSE(book->Seek(301));
        EXPECT_EQ(book->Position(), 300u);
    }
}

TEST(CompoundDocument, StreamNamesAreExact) {
    const Bytes doc = BuildDocument();
    StorageError error;
    auto d = CompoundDocument::OpenMemory(doc.data(), doc.size(), error);
    ASSERT_TRUE(d);
    // Two wrong cases, a trailing space and an empty name: each must be a plain miss, not a near
    // match.
    for (const char* name : {"workbook", "WORKBOOK", "Workbook ", ""}) {
        EXPECT_FALSE(d->OpenStream(name, error)) << name;
        EXPECT_EQ(error, StorageError::NotFound);
    }
}

TEST(CompoundDocument, IndependentWriterListsAsItsReaderDid) {
    const std::string bytes = testkit::ReadFile(testkit::DataPath("two_sheets.xls"));
    std::ifstream listing(testkit::DataPath("two_sheets.txt"));
    StorageError error;
    auto d = CompoundDocument::OpenMemory(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(d);
    std::string name;
    uint64_t size = 0;
    size_t i = 0;
    // Each record is a name and a size split by whitespace, so a listed name cannot contain a
    // space. A listing that cannot be read gives no records and fails at the count check after the
    // loop.
    while (listing >> name >> size) {
        // Stops the test before the index below runs past the entries.
        ASSERT_LT(i, d->Entries().size());
        EXPECT_EQ(d->Entries()[i].name, name);
        EXPECT_EQ(d->Entries()[i].size, size);
        ++i;
    }
    // Catches entries the document has but the listing lacks, which the loop alone would miss.
    EXPECT_EQ(i, d->Entries().size());
}

TEST(CompoundDocument, BadInputAnswersItsKind) {
    const Bytes doc = BuildDocument();
    struct Case {
        const char* name;
        Bytes bytes;
        StorageError expected;
    };
    // The 512-byte header is whole, so the signature is found, but only 88 bytes follow it. That
    // makes the answer Damaged and not NotCompound.
    Bytes damaged(doc.begin(), doc.begin() + 600); // header and a little more
    Bytes badSector = doc;
    // The shift is the power of two that gives the sector size, so a reader that believed this one
    // would work with sectors of 2^40 bytes.
    badSector[30] = 40; // a sector shift no document has
    const Case cases[] = {
        {"empty", {}, StorageError::NotCompound},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, StorageError::NotCompound},
        {"cut", damaged, StorageError::Damaged},
        {"sector shift", badSector, StorageError::Damaged},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a kind left over from the case before cannot satisfy the check.
        StorageError error = StorageError::None;
        EXPECT_FALSE(CompoundDocument::OpenMemory(c.bytes.data(), c.bytes.size(), error)) << c.name;
        EXPECT_EQ(error, c.expected) << c.name;
    }
    StorageError error;
    EXPECT_FALSE(CompoundDocument::Open("/nonexistent/doc.ole", error));
    EXPECT_EQ(error, StorageError::CannotOpen);
}

TEST(CompoundWriter, RefusesBadNames) {
    CompoundWriter w;
    const uint8_t b = 0;
    EXPECT_FALSE(w.AddStream("", &b, 1));
    // A directory entry holds 32 UTF-16 units including the terminator, so 31 characters is the
    // longest name. The two calls after this one take that longest name once and refuse it as a
    // duplicate.
    EXPECT_FALSE(w.AddStream(std::string(32, 'x'), &b, 1));
    EXPECT_TRUE(w.AddStream(std::string(31, 'x'), &b, 1));
    EXPECT_FALSE(w.AddStream(std::string(31, 'x'), &b, 1));
    // The overload that takes the vector over must apply the same duplicate and length checks.
    EXPECT_FALSE(w.AddStream(std::string(31, 'x'), Bytes(3)));
    EXPECT_FALSE(w.AddStream(std::string(32, 'y'), Bytes(3)));
}

// Streams taken over and the document handed to a sink in place: the same
// bytes as copied streams and a document copied out; a sink that fails
// fails the finish.
TEST(CompoundWriter, MovedStreamsAndSinkGiveTheSameDocument) {
    const Bytes doc = BuildDocument();
    CompoundWriter w;
    EXPECT_TRUE(w.AddStream("Workbook", Pattern(5000, 1)));
    EXPECT_TRUE(w.AddStream("Book", Pattern(300, 2)));
    Bytes sunk;
    int calls = 0;
    // Starts with a wrong value, so the None expected below proves that Finish sets it on success.
    StorageError error = StorageError::NoMemory;
    EXPECT_TRUE(w.Finish(
        [&](const uint8_t* bytes, size_t size) {
            ++calls;
            // The bytes are lent for the call, so the sink copies what it wants to keep.
            sunk.assign(bytes, bytes + size);
            return true;
        },
        error));
    EXPECT_EQ(error, StorageError::None);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sunk, doc);
    EXPECT_FALSE(w.AddStream("Late", Bytes(1))) << "a finished writer takes no more streams";

    // The same streams written piece by piece, in pieces that cross the
    // 4096-byte cut-off and the sectors.
    CompoundWriter pieces;
    EXPECT_FALSE(pieces.Write("x", 1)) << "no stream is open";
    const Bytes workbook = Pattern(5000, 1), book = Pattern(300, 2);
    ASSERT_TRUE(pieces.OpenStream("Workbook"));
    // 5000 bytes make six pieces of 777 and a last one of 338. The sixth covers offsets 3885 to
    // 4661, so it crosses 4096 in the middle of a piece.
    for (size_t at = 0; at < workbook.size(); at += 777)
        EXPECT_TRUE(pieces.Write(workbook.data() + at, std::min<size_t>(777, workbook.size() - at)));
    ASSERT_TRUE(pieces.OpenStream("Book"));
    EXPECT_TRUE(pieces.Write(book.data(), 100));
    EXPECT_TRUE(pieces.Write(book.data() + 100, 200));
    // The document finished below must still equal doc, so a refused open may not add an entry or
    // disturb the bytes already written.
    EXPECT_FALSE(pieces.OpenStream("Book")) << "names stay unique";
    Bytes piecewise;
    EXPECT_TRUE(pieces.Finish(piecewise, error));
    EXPECT_EQ(piecewise, doc);
    EXPECT_FALSE(pieces.Write("x", 1)) << "a finished writer takes no more bytes";

    CompoundWriter refused;
    EXPECT_TRUE(refused.AddStream("Workbook", Pattern(100, 3)));
    EXPECT_FALSE(refused.Finish([](const uint8_t*, size_t) { return false; }, error));
    EXPECT_EQ(error, StorageError::None) << "the sink's own failure is the sink's to report";
}

} // namespace
