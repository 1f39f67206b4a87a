/*
 * Gives tests a temporary folder that goes away with its object, helpers that write and read whole
 * files byte for byte, and scripted answers to message boxes. Queued answers are used in order;
 * once they run out, a box gets its default button. The responder keeps a pointer to its object
 * and the destructor puts the earlier responder back, so nested objects must end in reverse order.
 */
#include <testkit/Fixtures.h>

#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testkit {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hvtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& contents) const {
    std::filesystem::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out << contents;
    return p;
}

// A missing file reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    previous_ = plat::SetMessageBoxResponder([this](const plat::MessageBoxRequest& box) {
        boxes_.push_back(box);
        if (answers_.empty())
            return plat::DefaultButtonAnswer(box.style);
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { plat::SetMessageBoxResponder(std::move(previous_)); }

} // namespace testkit
