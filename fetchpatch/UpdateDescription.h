// The wizard's configuration file and the update description it fetches:
// reading them, checking the description's signature, the version decision
// and the file name a package may be saved under.
#pragma once

#include "Verify.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fetchpatch {

inline constexpr const char* kSettings = "Settings";
// Values are read through a buffer of this many bytes.
inline constexpr uint32_t kValueBuffer = 4096;
// The first line of every signed description text.
inline constexpr const char* kSignedHeader = "fetchpatch-update-1\n";
// Longest version token that can match an installed version.
inline constexpr size_t kMaxVersionToken = 255;
// Largest update description that is downloaded.
inline constexpr uint64_t kDescriptionLimit = 1024 * 1024;

// The section "Settings" of the configuration file; an absent key is empty.
struct Settings {
    std::string path; // the configuration file itself
    std::string company, product, url, currentVersion, cfgSection, installDir, exeFile, publicKey,
        trustedAuthorities;
    bool hasProduct = false, hasCompany = false, hasCurrentVersion = false;

    // "Product", else the placeholder the welcome and download pages show.
    std::string ProductOrPlaceholder() const { return hasProduct ? product : "[Product]"; }
    std::string CompanyOrPlaceholder() const { return hasCompany ? company : "[Company]"; }
    std::string CurrentVersionOrZero() const { return hasCurrentVersion ? currentVersion : "0"; }
    // The key file: "PublicKey", relative to the configuration's folder,
    // "FetchPatch.pub" when absent.
    std::string PublicKeyPath() const;
    // "TrustedAuthorities", relative to the configuration's folder: a PEM
    // file of the authorities the servers' TLS certificates are verified
    // against instead of the system's (a product's own server with a
    // private authority); empty when absent.
    std::string TrustedAuthoritiesPath() const;
};

Settings ReadSettings(const std::string& path);

// A value of a profile section as the profile engine reads it for us.
std::string ReadValue(const std::string& file, const std::string& section, const char* key);

struct UpdateDescription {
    std::string oldVersionsText, newVersion, sizeText, description, url, args, sha256Text, signatureText;
    std::vector<std::string> oldVersions;
    uint64_t size = 0;
    Digest sha256{};

    // The text the signature covers, for the section `cfgSection`.
    std::string SignedText(std::string_view cfgSection) const;
};

enum class DescriptionStatus { Valid, Invalid, NotSigned };

// Reads the section and checks it: Invalid when Size is not a decimal from 1
// to 2^63 - 1, NewVersion or URL is empty or SHA256 is not 64 hex digits;
// NotSigned when Signature is missing, malformed or not made with `key`.
DescriptionStatus ReadUpdateDescription(const std::string& file, const std::string& cfgSection,
                                        const PublicKey& key, UpdateDescription& out);
// The same checks on values already read.
DescriptionStatus CheckUpdateDescription(UpdateDescription& d, const std::string& cfgSection,
                                         const PublicKey& key);

// Size as the description gives it: decimal digits only, 1 to 2^63 - 1.
bool ParseSize(std::string_view text, uint64_t& size);

// "1.0, 1.1,1.2" into its tokens.
std::vector<std::string> SplitVersions(std::string_view text);

enum class Decision { UpToDate, Applies, NoUpdate };
// For a valid, signed description: the installed version equals the new one
// (ASCII case ignored), is among the old ones, or neither.
Decision Decide(const UpdateDescription& d, const std::string& installedVersion);

// The file name of a package URL: its path's last element, decoded once. It
// must be letters, digits, '.', '_' and '-', not start with '.', be at most
// 255 bytes and name neither the configuration, the product's program nor
// the key file (in any case). False with the name as it would be shown.
bool PackageFileName(const std::string& url, const Settings& settings, std::string& name);

} // namespace fetchpatch
