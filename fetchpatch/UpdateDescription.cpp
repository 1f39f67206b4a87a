/*
 * Reads the settings and an update description from profile files, checks the description and
 * tells what it means for the installed version. ReadUpdateDescription copies the section's raw
 * texts and hands them to CheckUpdateDescription, which fills the parsed fields and tests the
 * signature over SignedText. Decide compares against the token list filled by that check, so it
 * belongs after a Valid answer. PackageFileName works from the URL and the settings alone.
 */
#include "UpdateDescription.h"

#include "Utility.h"

#include <platform/base/Profile.h>
#include <platform/net/Url.h>

#include <cctype>
#include <strings.h>

namespace fetchpatch {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether the key is in the section at all (an empty value counts).
bool HasValue(const std::string& file, const char* section, const char* key) {
    // One character and the terminator are enough: an absent key brings back the default "\x01",
    // an empty value has length 0, and "2.0" has length 1 with '2' in the probe.
    char probe[2];
    return plat::GetPrivateProfileString(section, key, "\x01", probe, sizeof probe, file.c_str()) != 1 ||
           probe[0] != '\x01';
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "/fetch.ini" gives "/" and not an empty folder; "/opt/a/fetch.ini" gives "/opt/a" and a bare
    // file name gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BesideConfiguration(const std::string& configuration, const std::string& name) {
    if (!name.empty() && name[0] == '/')
        return name;
    return FolderOf(configuration) + "/" + name;
}

} // namespace

std::string ReadValue(const std::string& file, const std::string& section, const char* key) {
    std::string buffer(kValueBuffer, '\0');
    const uint32_t n =
        plat::GetPrivateProfileString(section.c_str(), key, "", buffer.data(), kValueBuffer, file.c_str());
    // The call answers the length without the terminator, so this cut removes the zero bytes the
    // buffer was filled with. An absent key takes the default "" and ends as an empty string.
    buffer.resize(n);
    return buffer;
}

std::string Settings::PublicKeyPath() const {
    return BesideConfiguration(path, publicKey.empty() ? std::string("FetchPatch.pub") : publicKey);
}

std::string Settings::TrustedAuthoritiesPath() const {
    return trustedAuthorities.empty() ? std::string() : BesideConfiguration(path, trustedAuthorities);
}

Settings ReadSettings(const std::string& path) {
    Settings s;
    s.path = path;
    s.company = ReadValue(path, kSettings, "Company");
    s.product = ReadValue(path, kSettings, "Product");
    s.url = ReadValue(path, kSettings, "URL");
    s.currentVersion = ReadValue(path, kSettings, "CurrentVersion");
    s.cfgSection = ReadValue(path, kSettings, "CfgSection");
    s.installDir = ReadValue(path, kSettings, "InstallDir");
    s.exeFile = ReadValue(path, kSettings, "ExeFile");
    s.publicKey = ReadValue(path, kSettings, "PublicKey");
    s.trustedAuthorities = ReadValue(path, kSettings, "TrustedAuthorities");
    // Kept apart from the texts because "Product=" and a missing line both read as empty; only the
    // missing line may bring up the placeholder.
    s.hasProduct = HasValue(path, kSettings, "Product");
    s.hasCompany = HasValue(path, kSettings, "Company");
    s.hasCurrentVersion = HasValue(path, kSettings, "CurrentVersion");
    return s;
}

// The signer has to build the same bytes: header, key order, '=' and '\n' all count, and changing
// one invalidates existing signatures. The raw texts go in, so a Size written "007" is signed as
// "007" and not as 7.
std::string UpdateDescription::SignedText(std::string_view cfgSection) const {
    std::string section(cfgSection);
    // Lower-casing makes [App] and [APP] give one signed text, while a description signed for
    // another section does not verify here.
    for (char& c : section)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string text = kSignedHeader;
    const std::pair<const char*, const std::string*> lines[] = {
        {"Section", &section}, {"OldVersions", &oldVersionsText}, {"NewVersion", &newVersion},
        {"Size", &sizeText},   {"SHA256", &sha256Text},           {"URL", &url},
        {"Args", &args},       {"Description", &description},
    };
    for (const auto& [key, value] : lines) {
        text += key;
        text += '=';
        text += *value;
        text += '\n';
    }
    return text;
}

bool ParseSize(std::string_view text, uint64_t& size) {
    // Nineteen digits make at most 9999999999999999999, which still fits 64 unsigned bits, so the
    // loop cannot overflow and the range test after it sees the true value.
    if (text.empty() || text.size() > 19)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value == 0 || value > uint64_t(INT64_MAX))
        return false;
    size = value;
    return true;
}

std::vector<std::string> SplitVersions(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            // Empty tokens are dropped, so the comma and the blank in "1.0, 1.1" end one token and
            // not two.
            if (!current.empty())
                out.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

DescriptionStatus CheckUpdateDescription(UpdateDescription& d, const std::string& cfgSection,
                                         const PublicKey& key) {
    d.oldVersions = SplitVersions(d.oldVersionsText);
    // Form comes before signature: a description that is both malformed and unsigned answers
    // Invalid. The parsed fields may be partly filled then, so they count only after Valid.
    if (!ParseSize(d.sizeText, d.size) || d.newVersion.empty() || d.url.empty() ||
        !FromHex(d.sha256Text, d.sha256))
        return DescriptionStatus::Invalid;
    Signature signature{};
    if (!FromHex(d.signatureText, signature) || !VerifySignature(d.SignedText(cfgSection), signature, key))
        return DescriptionStatus::NotSigned;
    return DescriptionStatus::Valid;
}

DescriptionStatus ReadUpdateDescription(const std::string& file, const std::string& cfgSection,
                                        const PublicKey& key, UpdateDescription& out) {
    // Starting from a fresh object keeps a reused `out` from carrying over values of an earlier
    // section.
    out = UpdateDescription{};
    out.oldVersionsText = ReadValue(file, cfgSection, "OldVersions");
    out.newVersion = ReadValue(file, cfgSection, "NewVersion");
    out.sizeText = ReadValue(file, cfgSection, "Size");
    out.description = ReadValue(file, cfgSection, "Description");
    out.url = ReadValue(file, cfgSection, "URL");
    out.args = ReadValue(file, cfgSection, "Args");
    out.sha256Text = ReadValue(file, cfgSection, "SHA256");
    out.signatureText = ReadValue(file, cfgSection, "Signature");
    return CheckUpdateDescription(out, cfgSection, key);
}

Decision Decide(const UpdateDescription& d, const std::string& installedVersion) {
    // Tested before the old versions, so a description that lists its own new version among them
    // still answers UpToDate and is not applied again.
    if (EqualNoCase(d.newVersion, installedVersion))
        return Decision::UpToDate;
    for (const auto& v : d.oldVersions)
        if (v.size() <= kMaxVersionToken && EqualNoCase(v, installedVersion))
            return Decision::Applies;
    return Decision::NoUpdate;
}

bool PackageFileName(const std::string& url, const Settings& settings, std::string& name) {
    plat::UrlParts parts;
    std::string element;
    std::string_view path = url;
    if (plat::ParseUrl(url, parts))
        path = parts.path;
    else
        path = path.substr(0, path.find_first_of("?#"));
    element = std::string(path.substr(path.rfind('/') + 1));
    // Set before the checks so that a refusal still hands back a name fit for display.
    name = Printable(plat::PercentDecode(element));
    const std::string decoded = plat::PercentDecode(element);
    if (decoded.empty() || decoded.size() > 255 || decoded[0] == '.')
        return false;
    // The decoded form is what gets tested: "a%2Fb" becomes "a/b" and fails on the slash, and
    // "a%252Fb" becomes "a%2Fb" and fails on the percent sign.
    for (char c : decoded)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    // Saving under one of these names would overwrite a file the wizard or the product depends on;
    // case is ignored, so "fetchpatch.PUB" is refused for the default key too.
    for (const std::string& taken :
         {FileNamePart(settings.path), settings.exeFile, FileNamePart(settings.PublicKeyPath())})
        if (!taken.empty() && EqualNoCase(decoded, taken))
            return false;
    name = decoded;
    return true;
}

} // namespace fetchpatch
