// The update wizard's reading of a downloaded update description: the
// section's values through the profile reader, the size, digest and
// signature checks, the version decision and the package's file name. The
// key is the reference data's test key, so seeds signed with it reach the
// checks past the signature.
#include "FuzzFiles.h"

#include "UpdateDescription.h"
#include "Utility.h"
#include "Verify.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr const char* kTestKey = "ea4a6c63e29c520abef5507b132ec5f9954776aebebe7b92421eea691446d22c";
constexpr const char* kSections[] = {"Good", "GoodUpperSection", "Widget", "Altered"};

volatile size_t g_sink = 0;

void Keep(size_t value) {
    g_sink = g_sink + value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fetchpatch;
    static PublicKey key = [] {
        PublicKey k{};
        FromHex(kTestKey, k);
        return k;
    }();
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, "desc.ini");
    const char* section = kSections[fuzz::InputHash(data, size) % 4];
    UpdateDescription d;
    const DescriptionStatus status = ReadUpdateDescription(path, section, key, d);
    Keep(d.SignedText(section).size() + d.oldVersions.size());
    if (status == DescriptionStatus::Valid) {
        Keep(size_t(Decide(d, "1.1")));
        Settings s;
        s.path = folder.Path() + "/FetchPatch.ini";
        s.exeFile = "widget";
        std::string name;
        Keep(PackageFileName(d.url, s, name) ? name.size() : 0);
        Keep(SplitArguments(d.args).size());
    }
    return 0;
}
