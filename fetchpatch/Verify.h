// Authenticity and integrity of an update: the Ed25519 key the product
// trusts, the signature over an update description, and the size and
// SHA-256 digest of a package file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace fetchpatch {

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;
using Signature = std::array<uint8_t, 64>;
using Digest = std::array<uint8_t, 32>;

// Exactly 2 x N hexadecimal digits (either case) into bytes.
template <size_t N> bool FromHex(std::string_view text, std::array<uint8_t, N>& out);
std::string ToHex(const uint8_t* bytes, size_t size);
template <size_t N> std::string ToHex(const std::array<uint8_t, N>& bytes) {
    return ToHex(bytes.data(), N);
}

// Sets up the crypto library; false when it cannot be used.
bool InitialiseCrypto();

// The key file: 64 hex digits, blanks and line ends around them allowed.
// False for a missing, unreadable, oversized or malformed file.
bool ReadPublicKey(const std::string& path, PublicKey& key);

bool VerifySignature(std::string_view message, const Signature& signature, const PublicKey& key);
Signature Sign(std::string_view message, const SecretKey& key);
// A new key pair: the 32-byte seed the secret key file keeps, and its public key.
using Seed = std::array<uint8_t, 32>;
void MakeKeyPair(PublicKey& publicKey, Seed& seed);
// The signing key of a seed.
SecretKey SecretKeyFromSeed(const Seed& seed, PublicKey* publicKey = nullptr);

// SHA-256 over bytes given in pieces, through libcrypto, which uses the
// processor's SHA instructions where there are any (several times the speed
// of portable code: a package is hashed as fast as it arrives).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(const void* data, size_t size);
    Digest Finish();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
};

enum class PackageCheck { Ok, Unreadable, NotRegular, WrongSize, WrongDigest };

// Checks an open file from its start: a regular file of `size` bytes whose
// SHA-256 is `digest`. The descriptor's offset moves.
PackageCheck CheckPackageDescriptor(int fd, uint64_t size, const Digest& digest);
// The same for a path, opened without following a symbolic link.
PackageCheck CheckPackageFile(const std::string& path, uint64_t size, const Digest& digest);
// The size and digest of a file (false when it cannot be read).
bool DigestFile(const std::string& path, uint64_t& size, Digest& digest);

// The descriptor a package was written through, kept until the package
// starts, so that it need not be read and hashed a second time. It holds a
// write lease when the kernel grants one (no other open of the file at the
// time): any later open of the file by anyone, a reader or a writer, breaks
// the lease, which is then let go at once. A file still leased at the start
// holds exactly the bytes written through the descriptor since it was
// opened. Without a lease (or after a break) the caller checks the file
// again from its path.
class WrittenFile {
public:
    WrittenFile() = default;
    // Takes the descriptor and asks for the lease.
    explicit WrittenFile(int fd);
    ~WrittenFile();
    WrittenFile(WrittenFile&& other) noexcept;
    WrittenFile& operator=(WrittenFile&& other) noexcept;

    int Get() const { return fd_; }
    // Still leased, and `path` names this very file (not a link), a
    // regular file of `size` bytes.
    bool Untouched(const std::string& path, uint64_t size) const;
    // Lets the lease go and closes the descriptor (before the file is run:
    // a file open for writing cannot be). False when the close reports an
    // error.
    bool Close();

private:
    int fd_ = -1;
    bool leased_ = false;
};

} // namespace fetchpatch
