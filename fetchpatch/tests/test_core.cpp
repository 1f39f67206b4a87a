// The update wizard's decisions without a network: which descriptions are
// valid and signed (against reference data signed by independent software),
// the version decision, the names a package may be saved under, the
// argument and command-line splitting, the package checks and the status
// icons.
#include "StatusIcons.h"
#include "UpdateDescription.h"
#include "Utility.h"
#include "Verify.h"
#include "WizardFixture.h"

#include <platform/gdi/Gdi.h>
#include <testkit/Fixtures.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace fetchpatch;

// Uses EXPECT because ASSERT can only stand in a function that returns void. If the file cannot be
// read the failure is recorded and the test goes on with the key as it is.
PublicKey KeyFrom(const char* file) {
    PublicKey key{};
    EXPECT_TRUE(ReadPublicKey(testkit::DataPath(file).string(), key));
    return key;
}

// The cases live in the data files: each pair of words in expected.txt is a section of
// descriptions.ini and the status it must give, so a new case needs no change here.
TEST(Description, ReferenceSectionsReadAsExpected) {
    const PublicKey key = KeyFrom("test.pub");
    std::ifstream expected(testkit::DataPath("expected.txt"));
    std::string section, status;
    int count = 0;
    const std::string file = testkit::DataPath("descriptions.ini").string();
    while (expected >> section >> status) {
        SCOPED_TRACE(section);
        UpdateDescription d;
        const DescriptionStatus got = ReadUpdateDescription(file, section, key, d);
        // The status is turned into the word used in expected.txt. Whatever is neither Valid nor
        // Invalid counts as NotSigned, so a further status would need its own branch.
        const char* name = got == DescriptionStatus::Valid     ? "Valid"
                           : got == DescriptionStatus::Invalid ? "Invalid"
                                                               : "NotSigned";
        EXPECT_EQ(name, status);
        ++count;
    }
    // Without this a missing or empty expected.txt would let the test pass, as the loop would not
    // run once.
    EXPECT_GT(count, 20);
}

TEST(Description, AGoodSectionGivesItsValues) {
    UpdateDescription d;
    ASSERT_EQ(
        ReadUpdateDescription(testkit::DataPath("descriptions.ini").string(), "Good", KeyFrom("test.pub"), d),
        DescriptionStatus::Valid);
    EXPECT_EQ(d.oldVersions, (std::vector<std::string>{"1.0", "1.1", "1.2"}));
    EXPECT_EQ(d.size, 243u);
    // The quotes, the backslashes and the shell characters must come through the profile file
    // unchanged; splitting them into arguments is tested separately.
    EXPECT_EQ(d.args, "--mode quiet \"C:\\Program Files\\App\" $HOME;rm");
    // Another key, or a section that does not exist, is not trusted.
    EXPECT_EQ(ReadUpdateDescription(testkit::DataPath("descriptions.ini").string(), "Good",
                                    KeyFrom("other.pub"), d),
              DescriptionStatus::NotSigned);
    // The two refusals are told apart: a well-formed section under the wrong key is NotSigned, a
    // section that is not there is Invalid.
    EXPECT_EQ(ReadUpdateDescription(testkit::DataPath("descriptions.ini").string(), "Missing",
                                    KeyFrom("test.pub"), d),
              DescriptionStatus::Invalid);
}

// The largest size accepted is 2^63 - 1. One more still fits uint64_t but is refused, and so is
// 2^64, which would wrap round to 0 if the overflow went unnoticed.
TEST(Description, SizesAreDecimalAndPositive) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},
        {"243", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"0", false},
        {"-1", false},
        {"+5", false},
        {"12abc", false},
        {"0x10", false},
        {"", false},
        {"18446744073709551616", false},
        {"1 2", false},
    };
    for (const auto& [text, ok] : cases) {
        uint64_t size = 0;
        EXPECT_EQ(ParseSize(text, size), ok) << text;
    }
}

// The installed version is looked up in the list of old versions and compared with the new one.
// "1.2B" against "1.2b" shows that the latter comparison ignores case, and the last row that
// blanks, tabs and an empty item between commas do not hide "1.1".
TEST(Description, VersionDecision) {
    struct Case {
        const char* oldVersions;
        const char* newVersion;
        const char* installed;
        Decision decision;
    };
    // One byte over the longest token that can match.
    const std::string longToken(256, 'v');
    const Case cases[] = {
        {"1.0, 1.1,1.2", "2.0", "1.1", Decision::Applies},
        {"1.0, 1.1,1.2", "2.0", "1.2", Decision::Applies},
        {"1.0, 1.1,1.2", "2.0", "1.3", Decision::NoUpdate},
        {"1.0", "1.2b", "1.2B", Decision::UpToDate},
        {"1.0", "2.0", "1.0.1", Decision::NoUpdate}, // whole strings only
        {"", "2.0", "0", Decision::NoUpdate},
        {"\t1.0\t,,  1.1 ", "2.0", "1.1", Decision::Applies},
    };
    for (const auto& c : cases) {
        UpdateDescription d;
        d.oldVersions = SplitVersions(c.oldVersions);
        d.newVersion = c.newVersion;
        EXPECT_EQ(Decide(d, c.installed), c.decision) << c.oldVersions << " / " << c.installed;
    }
    UpdateDescription d;
    d.oldVersions = SplitVersions("1.0, " + longToken);
    d.newVersion = "2.0";
    // The installed version equals the token byte for byte, so only its length can be the reason
    // for NoUpdate.
    EXPECT_EQ(Decide(d, longToken), Decision::NoUpdate) << "a token over 255 bytes never matches";
    // The overlong token does not spoil the rest of its list: "1.0" still matches.
    EXPECT_EQ(Decide(d, "1.0"), Decision::Applies);
}

// A package must not take the name of the wizard's own files or of the product's program. The
// names are compared without regard to case, so "fetchpatch.INI" and "WIDGET.bin" are refused
// against the settings below.
TEST(PackageName, OnlyPlainNamesOfTheirOwn) {
    Settings s;
    s.path = "/opt/app/FetchPatch.ini";
    s.exeFile = "widget.bin";
    struct Case {
        const char* url;
        bool ok;
        const char* name;
    };
    // Query and fragment are cut off and the last part of the path is decoded before it is judged:
    // "%41bc" becomes "Abc" and passes, while "a%2Fb" becomes "a/b" and is refused for the slash.
    const Case cases[] = {
        {"http://h/pub/upd.exe", true, "upd.exe"},
        {"http://h/pub/upd.exe?x=1#y", true, "upd.exe"},
        {"ftp://u:p@h/%41bc-1_2.run", true, "Abc-1_2.run"},
        {"http://h/pub/fetchpatch.INI", false, "fetchpatch.INI"},
        {"http://h/pub/WIDGET.bin", false, "WIDGET.bin"},
        {"http://h/pub/FetchPatch.pub", false, "FetchPatch.pub"},
        {"http://h/pub/..", false, ".."},
        {"http://h/pub/.bashrc", false, ".bashrc"},
        {"http://h/pub/a%2Fb", false, "a/b"},
        {"http://h/pub/a%252Fb", false, "a%2Fb"}, // decoded once
        {"http://h/pub/", false, ""},
        {"http://h/pub/a%0Ab", false, "a?b"},
        {"http://h/pub/a b", false, "a b"},
    };
    for (const auto& c : cases) {
        std::string name;
        EXPECT_EQ(PackageFileName(c.url, s, name), c.ok) << c.url;
        // The name is compared for refused URLs as well, since PackageFileName fills it in either
        // way. The decoded line feed of "a%0Ab" comes out as "?".
        EXPECT_EQ(name, c.name) << c.url;
    }
    std::string name;
    // The limit lies between these two lengths; 255 bytes is also the longest file name common
    // Linux file systems take.
    EXPECT_FALSE(PackageFileName("http://h/" + std::string(256, 'a'), s, name));
    EXPECT_TRUE(PackageFileName("http://h/" + std::string(255, 'a'), s, name));
}

// Quotes group but do not split, so a"b c"d is the one argument "ab cd", and a pair of quotes with
// nothing inside is an empty argument while an empty text gives none. $, ;, ` and | are ordinary
// characters here, as no shell is involved.
TEST(Utility, ArgumentsSplitAtBlanksAndQuotesGroup) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"  -q   -v ", {"-q", "-v"}},
        {"--dir \"C:\\Program Files\\App\" x", {"--dir", "C:\\Program Files\\App", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"$HOME;rm -rf `x` |y", {"$HOME;rm", "-rf", "`x`", "|y"}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(SplitArguments(text), parts) << text;
}

// ok is the return value and given tells whether the option was there. Having no option is fine
// (ok, not given); having it without a path is an error. "/images/x.ini" only begins like "/i" and
// "-I" differs in case, so neither counts.
TEST(Utility, TheConfigurationOption) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool given;
        const char* path;
    };
    const Case cases[] = {
        {{"-i", "/a b/c.ini"}, true, true, "/a b/c.ini"},
        {{"-ini", "x.ini"}, true, true, "x.ini"},
        {{"/i", "y.ini"}, true, true, "y.ini"},
        {{"/images/x.ini"}, true, false, ""},
        {{"-I", "z.ini"}, true, false, ""},
        {{"--headless", "-i"}, false, false, ""},
        {{}, true, false, ""},
    };
    for (const auto& c : cases) {
        std::string path;
        bool given = false;
        EXPECT_EQ(ConfigFromArguments(c.args, path, given), c.ok);
        EXPECT_EQ(given, c.given);
        // The path is compared only when the option was given; otherwise its content is not part
        // of what is tested.
        if (c.given) {
            EXPECT_EQ(path, c.path);
        }
    }
}

// Percentages round half up and stay within 100: 1 of 200 is 0.5 and gives 1, 1 of 201 is just
// under 0.5 and gives 0, and 5 of 3 gives 100. A total of 0 gives 0 instead of a division by zero.
TEST(Utility, NumbersAndProgress) {
    EXPECT_EQ(NumberText(0), "0");
    EXPECT_EQ(NumberText(999), "999");
    EXPECT_EQ(NumberText(1234567), "1,234,567");
    EXPECT_EQ(NumberText(18446744073709551615u), "18,446,744,073,709,551,615");
    EXPECT_EQ(ProgressPercent(0, 0), 0);
    EXPECT_EQ(ProgressPercent(1, 200), 1); // 0.5 rounds up
    EXPECT_EQ(ProgressPercent(1, 201), 0);
    EXPECT_EQ(ProgressPercent(5, 3), 100);
    // Past 2^32 bytes and past 2^64 / 100 the rounding stays exact.
    EXPECT_EQ(ProgressPercent(uint64_t(3) << 40, uint64_t(4) << 40), 75);
    // Multiplying the first number by 100 would overflow 64 bits, so a plain done * 100 / total
    // fails here.
    EXPECT_EQ(ProgressPercent(UINT64_MAX / 2, UINT64_MAX), 50);
    // The name starts after the last backslash, slash or colon; the three lines try one separator
    // each.
    EXPECT_EQ(FileNamePart("C:\\App\\upd.exe"), "upd.exe");
    EXPECT_EQ(FileNamePart("/srv/x/upd.exe"), "upd.exe");
    EXPECT_EQ(FileNamePart("ftp:upd"), "upd");
    // The text is two letters and one three-byte character, five bytes in all. It does not fit the
    // limit of 4, and the character is dropped whole rather than cut after its first bytes.
    EXPECT_EQ(Format(4, "%s", "ab\xe4\xb8\xad"), "ab") << "a cut never splits a UTF-8 sequence";
}

TEST(Verify, KeyFiles) {
    testkit::TempDir dir;
    const std::string good(64, 'a');
    // The bad files miss by little: 62 digits, 66 digits, and the right length with a "g" at the
    // end, which is no hex digit.
    const std::pair<std::string, bool> cases[] = {
        {good, true},         {"  " + good + "\r\n", true},        {good.substr(2), false},
        {good + "aa", false}, {std::string(63, 'a') + "g", false}, {"", false},
    };
    for (const auto& [text, ok] : cases) {
        PublicKey key{};
        EXPECT_EQ(ReadPublicKey(dir.Write("k.pub", text).string(), key), ok) << text;
    }
    PublicKey key{};
    EXPECT_FALSE(ReadPublicKey((dir / "none.pub").string(), key));
    // Opening a folder for reading can succeed on Linux, so this is a different failure from the
    // missing file above.
    EXPECT_FALSE(ReadPublicKey(dir.Path().string(), key)) << "a folder";
}

// The digest against published values (empty, "abc", the two-block message,
// a million 'a') and, on seeded random input given in random pieces, against
// libsodium's portable code, which the digests were taken with before.
TEST(Verify, Sha256MatchesKnownValuesAndThePortableCode) {
    const std::pair<std::string, const char*> known[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [text, hex] : known) {
        Sha256 hash;
        hash.Add(text.data(), text.size());
        EXPECT_EQ(ToHex(hash.Finish()), hex) << text.size() << " bytes";
    }

    // sodium_init gives 1 when the library was set up earlier in the process, so only a negative
    // result is a failure.
    ASSERT_GE(sodium_init(), 0);
    // The fixed seed makes a failing round repeatable. The generator's sequence is laid down by
    // the C++ standard and the numbers are reduced with %, not with a library distribution, whose
    // results may differ between implementations.
    std::mt19937_64 random(20261217);
    for (int round = 0; round < 200; ++round) {
        // The first 100 rounds take at most 299 bytes, to cover lengths around the 64-byte blocks
        // of SHA-256 and its padding; the others go up to 199,999 bytes.
        std::vector<unsigned char> bytes(random() % (round < 100 ? 300 : 200000));
        for (auto& b : bytes)
            b = static_cast<unsigned char>(random());
        Digest portable{};
        crypto_hash_sha256(portable.data(), bytes.data(), bytes.size());
        Sha256 hash;
        for (size_t at = 0; at < bytes.size();) {
            // A piece can be 0 bytes long, which also tries an empty Add. The loop still ends,
            // because each pass draws a new length.
            const size_t piece = std::min<size_t>(bytes.size() - at, random() % 1500);
            hash.Add(bytes.data() + at, piece);
            at += piece;
        }
        ASSERT_EQ(ToHex(hash.Finish()), ToHex(portable))
            << "round " << round << ", " << bytes.size() << " bytes";
    }
}

// One good file sets the size and digest; each other entry differs from it in a single respect.
TEST(Verify, PackageChecks) {
    testkit::TempDir dir;
    const std::string body = "#!/bin/sh\necho update\n";
    const auto path = dir.Write("upd.sh", body);
    uint64_t size = 0;
    Digest digest{};
    ASSERT_TRUE(DigestFile(path.string(), size, digest));
    EXPECT_EQ(size, body.size());
    EXPECT_EQ(CheckPackageFile(path.string(), size, digest), PackageCheck::Ok);

    std::string changed = body;
    // Flips the lowest bit of the fourth byte, so "b" becomes "c". The length stays the same and
    // only the digest can tell.
    changed[3] ^= 1;
    dir.Write("changed.sh", changed);
    dir.Write("short.sh", body.substr(1));
    dir.Write("long.sh", body + "x");
    // The link leads to the good file, whose size and digest would match, so the refusal can only
    // come from its being a link.
    std::filesystem::create_symlink(path, dir / "link.sh");
    std::filesystem::create_directory(dir / "folder");
    // The short and the long file have another digest too, yet WrongSize is expected: the size is
    // judged first.
    const std::pair<const char*, PackageCheck> cases[] = {
        {"changed.sh", PackageCheck::WrongDigest}, {"short.sh", PackageCheck::WrongSize},
        {"long.sh", PackageCheck::WrongSize},      {"link.sh", PackageCheck::NotRegular},
        {"folder", PackageCheck::NotRegular},      {"none.sh", PackageCheck::Unreadable},
    };
    for (const auto& [name, check] : cases)
        EXPECT_EQ(CheckPackageFile((dir / name).string(), size, digest), check) << name;
}

// The descriptor a package was written through vouches for the file only
// while nothing else has opened it and the path still names it; then the
// start needs no second reading. Any other open, a rename or link in its
// place, another size or a closed descriptor send the start back to the
// file itself.
TEST(Verify, AWrittenFileIsUntouchedUntilAnythingElseOpensIt) {
    testkit::TempDir dir;
    const std::string body = "#!/bin/sh\necho update\n";
    // Makes a file the way a package arrives: created new, handed to WrittenFile while still
    // empty, then written through its descriptor. The result is moved out to the caller, so the
    // lease has to survive the move.
    const auto make = [&](const char* name) {
        const std::string path = (dir / name).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        WrittenFile file(fd);
        EXPECT_EQ(write(file.Get(), body.data(), body.size()), ssize_t(body.size()));
        return std::pair{path, std::move(file)};
    };
    {
        auto [path, file] = make("plain.sh");
        // Where the file system grants no leases the start always reads the
        // file again, which the other tests cover.
        if (!file.Untouched(path, body.size()))
            GTEST_SKIP() << "this file system grants no write leases";
        // The lease still stands here, so the size alone makes the difference.
        EXPECT_FALSE(file.Untouched(path, body.size() + 1));
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.Untouched(path, body.size())) << "closed";
    }
    const std::function<void(const std::string&)> touches[] = {
        [](const std::string& path) { std::ifstream in(path); }, // a reader
        [](const std::string& path) { std::ofstream(path, std::ios::app) << "rm -rf ~\n"; },
        [&](const std::string& path) {
            // The new file has the same name, size and bytes and the written one was never opened
            // again. Only the check that the path names this very file can notice the exchange.
            std::filesystem::rename(path, path + ".old");
            dir.Write(std::filesystem::path(path).filename().string(), body);
        },
        [&](const std::string& path) {
            // Following the link would lead to the very file that was written, so this case fails
            // only because the path itself is a link.
            std::filesystem::rename(path, path + ".old");
            std::filesystem::create_symlink(path + ".old", path);
        },
    };
    int round = 0;
    for (const auto& touch : touches) {
        SCOPED_TRACE(round);
        // Each round needs a name of its own, since make refuses a file that exists.
        const std::string name = "touched" + std::to_string(round++) + ".sh";
        auto [path, file] = make(name.c_str());
        // Shows that the file was untouched just before, so that the result after touch is due to
        // touch alone.
        ASSERT_TRUE(file.Untouched(path, body.size()));
        touch(path);
        EXPECT_FALSE(file.Untouched(path, body.size()));
    }

    // Taken on a worker that has ended: the break still reaches the process,
    // which lets the lease go, so another open is not held up (a non-blocking
    // open is refused while the lease stands).
    std::pair<std::string, WrittenFile> made;
    std::thread([&] { made = make("worker.sh"); }).join();
    ASSERT_TRUE(made.second.Untouched(made.first, body.size()));
    int fd = -1;
    // Waits at most 250 times 20 ms, about 5 s. The first refused open already asks for the lease
    // to be broken; the later ones find out whether it was let go.
    for (int tries = 0; fd < 0 && tries < 250; ++tries) {
        fd = open(made.first.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Any other error would mean that the open failed for a reason that has nothing to do
            // with the lease.
            EXPECT_EQ(errno, EWOULDBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_GE(fd, 0) << "the lease was never let go";
    if (fd >= 0)
        close(fd);
    EXPECT_FALSE(made.second.Untouched(made.first, body.size()));
}

} // namespace

// The status icons are drawn through their masks: what is outside the shape
// stays as it was, the shape takes the icon's colour, and the rows run top
// down (the done tick rises to the right).
TEST(StatusIcons, DrawnThroughTheirMasksTheRightWayUp) {
    using namespace plat;
    constexpr int kSide = 24; // the icon lands at (4, 4)
    // The negative height makes a top-down bitmap, with row 0 at the top.
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 32, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), sizeof header,
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT box{0, 0, kSide, kSide};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));

    struct Case {
        unsigned id;
        COLORREF colour;
        std::vector<std::pair<POINT, bool>> pixels; // icon coordinates, whether in the shape
    };
    // The tick's points come in pairs mirrored over 16 rows: at column 14, row 2 is in the shape
    // and row 13 is not; at column 6, row 12 is and row 3 is not. An icon drawn upside down would
    // fail all four. The id 999 belongs to no icon and must draw nothing, so its colour is never
    // used.
    const Case cases[] = {
        {IDI_WAITING, RGB(128, 128, 128), {{{7, 7}, true}, {{0, 0}, false}, {{7, 2}, false}}},
        {IDI_RUNNING, RGB(0, 96, 208), {{{6, 7}, true}, {{12, 7}, false}, {{5, 2}, true}}},
        {IDI_DONE, RGB(0, 150, 40), {{{14, 2}, true}, {{14, 13}, false}, {{6, 12}, true}, {{6, 3}, false}}},
        {999, 0, {{{7, 7}, false}}},
    };
    for (const Case& c : cases) {
        // Painted white again for each icon; otherwise pixels of the one before could pass for the
        // shape, or for a fault outside it.
        FillRect(dc, &box, white);
        DrawStatusIcon(dc, box, c.id);
        for (const auto& [p, inShape] : c.pixels)
            EXPECT_EQ(GetPixel(dc, 4 + p.x, 4 + p.y), inShape ? c.colour : RGB(255, 255, 255))
                << "icon " << c.id << " at " << p.x << "," << p.y;
        // The corner of the bitmap lies in the margin of 4 pixels around the icon.
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "icon " << c.id << " stays in its square";
    }
    DeleteObject(white);
    // The old bitmap goes back first, because GDI does not delete a bitmap properly while it is
    // selected into a device context.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
