// Fixture helpers every test program shares.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <platform/base/MessageBox.h>

namespace testkit {

// The deliverable's fixture folder (tests/data) joined with a relative name.
// HV_TEST_DATA_DIR is defined for each test program by its build.
inline std::filesystem::path DataPath(const std::string& name = {}) {
#ifdef HV_TEST_DATA_DIR
    std::filesystem::path base = HV_TEST_DATA_DIR;
#else
    std::filesystem::path base = "tests/data";
#endif
    return name.empty() ? base : base / name;
}

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes `contents` to a file in the folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& contents) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// Installs a message-box responder that records every box and answers from a
// script (then with the box's default button); the previous responder comes
// back on destruction.
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void Answer(int answer) { answers_.push_back(answer); }
    const std::vector<plat::MessageBoxRequest>& Boxes() const { return boxes_; }

private:
    std::vector<plat::MessageBoxRequest> boxes_;
    std::deque<int> answers_;
    plat::MessageBoxResponder previous_;
};

} // namespace testkit
