// Authenticity and integrity of an update: the Ed25519 key the product
// trusts, the signature over an update description, and the size and
// SHA-256 digest of a package file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// SHA-256 over bytes given in pieces.
class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t size);
    Digest Finish();

private:
    alignas(16) unsigned char state_[128];
};

enum class PackageCheck { Ok, Unreadable, NotRegular, WrongSize, WrongDigest };

// Checks an open file from its start: a regular file of `size` bytes whose
// SHA-256 is `digest`. The descriptor's offset moves.
PackageCheck CheckPackageDescriptor(int fd, uint64_t size, const Digest& digest);
// The same for a path, opened without following a symbolic link.
PackageCheck CheckPackageFile(const std::string& path, uint64_t size, const Digest& digest);
// The size and digest of a file (false when it cannot be read).
bool DigestFile(const std::string& path, uint64_t& size, Digest& digest);

} // namespace fetchpatch
