// What every fuzz target shares: the input unpacked into files of a fresh
// temporary folder (the readers take paths), a callback that swallows the
// library's reports, and a guard that lets the library's own thrown error
// through while anything else stays a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// One file of an input: its name in the folder and its bytes.
struct InputFile {
    std::string name;
    std::string_view bytes;
};

// An input holds one file, or several in a small container of our own:
//
//     --8<-- NAME\n BYTES \n--8<-- NAME\n BYTES ...
//
// Each file's bytes run up to the newline before the next marker line. A
// name keeps only letters, digits, '.', '_' and '-' (at most 40 of them, no
// leading '.'); an unusable one becomes "fileN". Without the leading marker
// the whole input is one file called defaultName.
std::vector<InputFile> SplitInput(const uint8_t* data, size_t size, const char* defaultName);

// A folder from mkdtemp holding the input's files; the folder and all in it
// are removed when it goes, however the run ends.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes the file (a later file of the same name replaces it); returns its path.
    std::string Write(const InputFile& file);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Writes the input's files and returns the path of the first one.
std::string WriteInput(TempFolder& folder, const uint8_t* data, size_t size, const char* defaultName);

// Installs the quiet callback once: errors and questions are swallowed,
// progress goes on, questions get their first answer.
void QuietLibrary();

// Runs body; the library's integer error is an expected outcome of bad
// input and is swallowed, every other exception escapes to the fuzzer.
template <typename Body> void Guarded(Body&& body) {
    try {
        body();
    } catch (int) {
    }
}

// A small number taken from the input's bytes, for choices such as a
// sub-grid that should vary with the input but stay reproducible.
uint32_t InputHash(const uint8_t* data, size_t size);

} // namespace fuzz
