/*
 * Checks signatures and file digests and keeps hold of a written file until it is used. Keys and
 * signatures go through libsodium, SHA-256 through libcrypto, and the file checks feed blocks from
 * a descriptor into Sha256. CheckPackageFile opens a path and leaves the decision to
 * CheckPackageDescriptor, which also serves a descriptor that is already open. WrittenFile owns
 * its descriptor and, where it can, a write lease; a signal handler gives the lease up when
 * someone else opens the file, and Untouched then answers false.
 */
#include "Verify.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace fetchpatch {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Closes its descriptor on every way out of a function. A negative value from a failed open is
// allowed and not closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads the whole file into the hash; false on a read error. At most `limit`
// bytes are read, so that a file growing under us cannot keep us reading.
bool HashDescriptor(int fd, uint64_t limit, uint64_t& size, Digest& digest) {
    Sha256 hash;
    size = 0;
    unsigned char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        size += uint64_t(n);
        hash.Add(block, size_t(n));
        // Stops after the block that passes the limit, so `size` can end up to one block above it
        // and the digest then covers only what was read. A caller with a limit must compare `size`
        // as well as the digest.
        if (size > limit)
            break;
    }
    digest = hash.Finish();
    return true;
}

} // namespace

// Accepts exactly two digits per byte, in either case: "1f" gives 1 * 16 + 15 = 31. On a bad digit
// the bytes before it are already written, so `out` counts only after true.
template <size_t N> bool FromHex(std::string_view text, std::array<uint8_t, N>& out) {
    if (text.size() != 2 * N)
        return false;
    for (size_t i = 0; i < N; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}
// The template's body is visible only in this unit, so other units can link just the lengths
// instantiated here; a new array size needs its own line.
template bool FromHex<32>(std::string_view, std::array<uint8_t, 32>&);
template bool FromHex<64>(std::string_view, std::array<uint8_t, 64>&);

std::string ToHex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

bool InitialiseCrypto() {
    // sodium_init answers 1 when the library is already set up, so repeated calls succeed and each
    // user below can simply call this first.
    return sodium_init() >= 0;
}

bool ReadPublicKey(const std::string& path, PublicKey& key) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 1024)
        return false;
    // One byte larger than the largest file accepted; the read takes at most 1024 bytes, and the
    // view carries its own length, so no terminator is needed.
    char text[1025];
    ssize_t n;
    do {
        n = read(fd.Get(), text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return false;
    std::string_view view(text, size_t(n));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Blanks around the key, such as an editor's final line end, are dropped; one between the
    // digits makes FromHex refuse the key.
    while (!view.empty() && blank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && blank(view.back()))
        view.remove_suffix(1);
    return FromHex(view, key);
}

// A library that cannot be set up counts as a failed verification, so no message passes unchecked.
bool VerifySignature(std::string_view message, const Signature& signature, const PublicKey& key) {
    if (!InitialiseCrypto())
        return false;
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.data()) == 0;
}

Signature Sign(std::string_view message, const SecretKey& key) {
    InitialiseCrypto();
    Signature signature{};
    // A detached signature has a fixed length, so the length output is not asked for.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key.data());
    return signature;
}

void MakeKeyPair(PublicKey& publicKey, Seed& seed) {
    InitialiseCrypto();
    randombytes_buf(seed.data(), seed.size());
    // Only the seed and the public key are handed out; the secret key is dropped because the same
    // seed produces it again.
    SecretKeyFromSeed(seed, &publicKey);
}

SecretKey SecretKeyFromSeed(const Seed& seed, PublicKey* publicKey) {
    InitialiseCrypto();
    SecretKey secret{};
    PublicKey pub{};
    crypto_sign_seed_keypair(pub.data(), secret.data(), seed.data());
    if (publicKey)
        *publicKey = pub;
    return secret;
}

void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

// With a context and the built-in digest, libcrypto fails only when it runs
// out of memory.
Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::Add(const void* data, size_t size) {
    if (size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1)
        throw std::bad_alloc();
}

// Ends the computation: the context is not set up again, so one Sha256 object serves one digest
// and takes no Add afterwards.
Digest Sha256::Finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size())
        throw std::bad_alloc();
    return digest;
}

PackageCheck CheckPackageDescriptor(int fd, uint64_t size, const Digest& digest) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return PackageCheck::Unreadable;
    if (!S_ISREG(st.st_mode))
        return PackageCheck::NotRegular;
    // A wrong length is found here without reading the file's content.
    if (uint64_t(st.st_size) != size)
        return PackageCheck::WrongSize;
    // A descriptor just written to stands at the end of the file, and hashing from there would see
    // no bytes. The caller's offset is moved by this, and the descriptor stays open.
    if (lseek(fd, 0, SEEK_SET) != 0)
        return PackageCheck::Unreadable;
    uint64_t read = 0;
    Digest actual{};
    if (!InitialiseCrypto() || !HashDescriptor(fd, size, read, actual))
        return PackageCheck::Unreadable;
    // The file may change between fstat and the last read: one that grew from 100 to 150 bytes in
    // between passes the first size test but reads 150 here.
    if (read != size)
        return PackageCheck::WrongSize;
    return sodium_memcmp(actual.data(), digest.data(), actual.size()) == 0 ? PackageCheck::Ok
                                                                           : PackageCheck::WrongDigest;
}

PackageCheck CheckPackageFile(const std::string& path, uint64_t size, const Digest& digest) {
    // O_NOFOLLOW makes a symbolic link as the last element fail with ELOOP, reported as
    // NotRegular. O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so fstat gets to
    // reject it.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return errno == ELOOP ? PackageCheck::NotRegular : PackageCheck::Unreadable;
    return CheckPackageDescriptor(fd.Get(), size, digest);
}

namespace {

// The lease's signal: a real-time one, so that its default (ending the
// program) never applies and it carries the descriptor.
int LeaseSignal() {
    // SIGRTMIN may be a call and not a constant, hence a function. Nothing else in the process may
    // use this signal number.
    return SIGRTMIN + 5;
}

// Another open of the file waits until the lease is let go: it is let go at
// once (fcntl may be called in a signal handler), and the file is read again
// before it is started.
void OnLeaseBreak(int, siginfo_t* info, void*) {
    // The handler can interrupt code between a failed call and its look at errno, so the value is
    // put back. It cannot reach the WrittenFile object, whose leased_ stays true.
    const int saved = errno;
    fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

bool InstallLeaseHandler() {
    // The static runs this once for the process, even with several threads. SA_SIGINFO delivers
    // si_fd to the handler, and SA_RESTART lets interrupted reads go on.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(LeaseSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

} // namespace

// Takes over the descriptor. The order matters: the handler must stand before the lease exists, as
// an unhandled real-time signal ends the process. The kernel grants a write lease only while no
// other open of the file exists. Without a lease the object still holds the file, but Untouched
// answers false.
WrittenFile::WrittenFile(int fd) : fd_(fd) {
    leased_ = fd_ >= 0 && InstallLeaseHandler() && fcntl(fd_, F_SETSIG, LeaseSignal()) == 0 &&
              fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    // The lease tells the thread that took it, which may be a worker that
    // ends long before the file is started: the whole process is told.
    const f_owner_ex process{F_OWNER_PID, getpid()};
    if (leased_ && fcntl(fd_, F_SETOWN_EX, &process) != 0) {
        fcntl(fd_, F_SETLEASE, F_UNLCK);
        leased_ = false;
    }
}

WrittenFile::~WrittenFile() {
    Close();
}

WrittenFile::WrittenFile(WrittenFile&& other) noexcept : fd_(other.fd_), leased_(other.leased_) {
    // The source is left empty, so its destructor neither closes the descriptor nor drops the
    // lease that now belong here.
    other.fd_ = -1;
    other.leased_ = false;
}

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        leased_ = other.leased_;
        other.fd_ = -1;
        other.leased_ = false;
    }
    return *this;
}

bool WrittenFile::Untouched(const std::string& path, uint64_t size) const {
    // The kernel is asked as well as the flag, because the signal handler gives the lease up
    // without changing leased_.
    if (fd_ < 0 || !leased_ || fcntl(fd_, F_GETLEASE) != F_WRLCK)
        return false;
    struct stat mine, named;
    // lstat looks at the name itself, so a link put in its place fails; equal device and inode
    // show that the path still leads to the file held open.
    return fstat(fd_, &mine) == 0 && lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino && uint64_t(mine.st_size) == size;
}

bool WrittenFile::Close() {
    if (fd_ < 0)
        return true;
    if (leased_)
        fcntl(fd_, F_SETLEASE, F_UNLCK);
    const bool closed = close(fd_) == 0;
    // Cleared even when close reports an error, since Linux has released the number by then and a
    // second close could hit another file. Calling Close again answers true.
    fd_ = -1;
    leased_ = false;
    return closed;
}

bool DigestFile(const std::string& path, uint64_t& size, Digest& digest) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !InitialiseCrypto())
        return false;
    // With no expected size to hold to, the largest limit lets the reading run to the end of the
    // file.
    return HashDescriptor(fd.Get(), UINT64_MAX, size, digest);
}

} // namespace fetchpatch
