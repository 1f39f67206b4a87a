// fetchpatch-sign: the update server's side of the update wizard's trust.
//
//   fetchpatch-sign keygen NAME
//       a new key pair: NAME.key (the secret seed, mode 0600, never
//       overwritten) and NAME.pub (the public key the products trust)
//   fetchpatch-sign sign KEY DESC SECTION PACKAGE
//       sets Size and SHA256 of SECTION in the description DESC from PACKAGE
//       and signs the section with KEY (Signature)
//
// Exit status: 0 done, 1 failed, 2 a usage error.
#include "../UpdateDescription.h"
#include "../Verify.h"

#include <platform/base/Profile.h>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fetchpatch;

constexpr const char* kUsage = "usage: fetchpatch-sign keygen NAME\n"
                               "       fetchpatch-sign sign KEY DESC SECTION PACKAGE\n";

int Fail(const std::string& text) {
    std::fprintf(stderr, "fetchpatch-sign: %s\n", text.c_str());
    return 1;
}

// Creates the file or fails: O_EXCL refuses a path that exists already, and the mode applies from
// the moment of creation, so a secret is never readable by others for a while. After a failed
// write nothing is left behind.
bool WriteNew(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A short write counts as a failure, and fsync brings out disk errors that write alone would
    // not report.
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is closed whether or not the
    // write succeeded.
    if (close(fd) != 0 || !ok) {
        error = path + ": cannot be written";
        unlink(path.c_str());
        return false;
    }
    return true;
}

// Leaves both files or neither. The secret file is written first.
int KeyGen(const std::string& name) {
    PublicKey pub{};
    Seed seed{};
    MakeKeyPair(pub, seed);
    std::string error;
    const std::string keyText = ToHex(seed) + "\n";
    sodium_memzero(seed.data(), seed.size());
    if (!WriteNew(name + ".key", keyText, 0600, error))
        return Fail(error);
    // If NAME.pub exists already, say, the new NAME.key is removed again, so that no secret is
    // left beside a public key that does not belong to it.
    if (!WriteNew(name + ".pub", ToHex(pub) + "\n", 0644, error)) {
        unlink((name + ".key").c_str());
        return Fail(error);
    }
    std::printf("%s.key and %s.pub written\n", name.c_str(), name.c_str());
    return 0;
}

// Accepts a regular file that only its owner has rights to, holding 64 hex digits with blanks or
// line ends after them. The text buffer is wiped on both ways out once the file has been read.
bool ReadSeed(const std::string& path, Seed& seed, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    char text[256] = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Tests the permission bits of group and others: 0600 & 077 is 0 and passes, 0640 & 077 is 040
    // and is refused before a byte is read.
    if (ok && (st.st_mode & 077)) {
        error = path + ": other users can read the secret key (make it mode 0600)";
        close(fd);
        return false;
    }
    const ssize_t n = ok ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    // A failed read gives n = -1 and so an empty view, which FromHex refuses because it wants
    // exactly 64 digits.
    std::string_view view(text, n > 0 ? size_t(n) : 0);
    while (!view.empty() && (view.back() == '\n' || view.back() == '\r' || view.back() == ' '))
        view.remove_suffix(1);
    if (!ok || !FromHex(view, seed)) {
        error = path + ": not a secret key file";
        sodium_memzero(text, sizeof text);
        return false;
    }
    sodium_memzero(text, sizeof text);
    return true;
}

// The steps depend on each other: Size and SHA256 go into the file first, the section is then read
// back and signed, and the signature is stored last, since it covers the values before it.
int SignSection(const std::string& keyPath, const std::string& desc, const std::string& section,
                const std::string& package) {
    Seed seed{};
    std::string error;
    // The key and the package are both read before the first write, so a bad key file or an
    // unreadable package leaves the description as it was.
    if (!ReadSeed(keyPath, seed, error))
        return Fail(error);
    PublicKey pub{};
    const SecretKey secret = SecretKeyFromSeed(seed, &pub);
    sodium_memzero(seed.data(), seed.size());
    uint64_t size = 0;
    Digest digest{};
    if (!DigestFile(package, size, digest))
        return Fail(package + ": cannot be read");
    const std::string sizeText = std::to_string(size);
    if (!plat::WritePrivateProfileString(section.c_str(), "Size", sizeText.c_str(), desc.c_str()) ||
        !plat::WritePrivateProfileString(section.c_str(), "SHA256", ToHex(digest).c_str(), desc.c_str()))
        return Fail(desc + ": cannot be written");
    // What is signed is what the wizard will read back, value for value.
    UpdateDescription d;
    d.oldVersionsText = ReadValue(desc, section, "OldVersions");
    d.newVersion = ReadValue(desc, section, "NewVersion");
    d.sizeText = ReadValue(desc, section, "Size");
    d.description = ReadValue(desc, section, "Description");
    d.url = ReadValue(desc, section, "URL");
    d.args = ReadValue(desc, section, "Args");
    d.sha256Text = ReadValue(desc, section, "SHA256");
    // signatureText is still empty here; it is filled in only for the check that follows.
    const Signature signature = Sign(d.SignedText(section), secret);
    if (!plat::WritePrivateProfileString(section.c_str(), "Signature", ToHex(signature).c_str(),
                                         desc.c_str()))
        return Fail(desc + ": cannot be written");
    d.signatureText = ToHex(signature);
    // Checks the section as a product would, with the public half of the same seed.
    if (CheckUpdateDescription(d, section, pub) != DescriptionStatus::Valid)
        return Fail(desc + ": the section is not a valid update description (NewVersion and URL are needed)");
    std::printf("%s [%s]: Size=%s, signed\n", desc.c_str(), section.c_str(), sizeText.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the choice of command because both commands need the crypto library.
    if (!InitialiseCrypto())
        return Fail("the crypto library cannot be used");
    const std::string command = argc > 1 ? argv[1] : "";
    // argc counts the program name and the command too: keygen with one argument makes 3, sign
    // with four makes 6. Any other count ends at the usage text.
    if (command == "keygen" && argc == 3)
        return KeyGen(argv[2]);
    if (command == "sign" && argc == 6)
        return SignSection(argv[2], argv[3], argv[4], argv[5]);
    std::fputs(kUsage, stderr);
    return 2;
}
