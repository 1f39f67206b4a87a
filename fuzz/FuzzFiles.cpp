#include "FuzzFiles.h"

#include <meshcore/Callback.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fuzz {

namespace {

constexpr std::string_view kMarker = "--8<-- ";
constexpr size_t kMaxNameBytes = 40;
constexpr size_t kMaxFiles = 16;

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::string CleanName(std::string_view raw, size_t index) {
    std::string name;
    for (char c : raw)
        if (IsNameChar(c) && name.size() < kMaxNameBytes)
            name += c;
    if (name.empty() || name[0] == '.')
        name = "file" + std::to_string(index);
    return name;
}

// 1 begins a progress report with handle 1, keeps its polls going and
// answers a question with its first choice; errors are dropped.
unsigned int Quiet(unsigned int, unsigned int, const void*) {
    return 1;
}

} // namespace

std::vector<InputFile> SplitInput(const uint8_t* data, size_t size, const char* defaultName) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (!in.starts_with(kMarker))
        return {{defaultName, in}};
    std::vector<InputFile> files;
    const std::string separator = "\n" + std::string(kMarker);
    size_t pos = kMarker.size();
    while (files.size() < kMaxFiles) {
        size_t nameEnd = in.find('\n', pos);
        if (nameEnd == std::string_view::npos)
            nameEnd = in.size();
        std::string name = CleanName(in.substr(pos, nameEnd - pos), files.size());
        size_t start = std::min(nameEnd + 1, in.size());
        size_t next = in.find(separator, start);
        size_t end = next == std::string_view::npos ? in.size() : next;
        files.push_back({name, in.substr(start, end - start)});
        if (next == std::string_view::npos)
            break;
        pos = next + separator.size();
    }
    return files;
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/hvfuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TempFolder::Write(const InputFile& file) {
    std::string path = path_ + "/" + file.name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot write " + path);
    // An empty input has no buffer to hand fwrite.
    const size_t written = file.bytes.empty() ? 0 : std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
    const bool closed = std::fclose(f) == 0;
    if (written != file.bytes.size() || !closed)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string WriteInput(TempFolder& folder, const uint8_t* data, size_t size, const char* defaultName) {
    std::vector<InputFile> files = SplitInput(data, size, defaultName);
    std::string first;
    for (const InputFile& file : files) {
        std::string path = folder.Write(file);
        if (first.empty())
            first = path;
    }
    return first;
}

void QuietLibrary() {
    static const bool installed = (grd::SetGrdCallback(Quiet), true);
    (void)installed;
}

uint32_t InputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace fuzz

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_LEAK_CHECKS 1
#endif
#endif
#ifdef FUZZ_LEAK_CHECKS
// The font library keeps what it parsed for a face lookup to the end. The
// sanitizer runtime linked into a fuzz program takes the hook from the
// program itself, not from the text engine's library that has its own, so
// every target that draws text carries it. The compound-document library
// loses a directory entry of a damaged document inside its opening call,
// whose result the storage layer releases in full (its allocations show
// as glib's, whose only user here it is).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libgsf-1.so\nleak:libglib-2.0.so\n";
}
#endif
