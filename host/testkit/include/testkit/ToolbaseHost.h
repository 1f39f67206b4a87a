// Recording host parts for the libraries that report through toolbase: an
// error function that records every call and answers from a script, and a
// fixture that makes the process's caller instance for one test.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <testkit/Fixtures.h>
#include <toolbase/CallerInstance.h>

namespace testkit {

// One call of the error function, with copies of the record's texts (empty
// optionals for null pointers).
struct ErrorCall {
    uint16_t flags = 0;
    uint16_t messageId = 0;
    uint16_t moduleId = 0;
    uint16_t eventId = 0;
    plat::HINSTANCE instance = nullptr;
    std::optional<std::string> module;
    std::optional<std::string> sourceFile;
    int line = 0;
    std::optional<std::string> message;
    std::optional<std::string> helpFile;
    int answer = 0; // what the recorder answered
};

// A recording error function. Each recorder has an error function of its own
// (Function()), so tests can push one recorder's function over another's; up
// to four recorders live at a time. Answers come from the script, in order,
// then the default answer (0, go on).
class ErrorRecorder {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    HVErrorFunc Function() const;
    void Script(std::vector<int> answers) { answers_.assign(answers.begin(), answers.end()); }
    void DefaultAnswer(int answer) { defaultAnswer_ = answer; }

    const std::vector<ErrorCall>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

    int Receive(const _HVERRINFO* info);

private:
    int slot_;
    std::vector<ErrorCall> calls_;
    std::deque<int> answers_;
    int defaultAnswer_ = 0;
};

struct CallerOptions {
    HVCallerInstance::HELPTYPE helpType = HVCallerInstance::HELPTYPE_WINHELP;
    std::string name = "hvtest";
    // Relative to the fixture's temporary folder, which holds it.
    std::string profileName = "hvtest.ini";
    plat::HINSTANCE instance = reinterpret_cast<plat::HINSTANCE>(0x1000);
    plat::HWND mainWindow = nullptr;
    bool withErrorFunction = true;
};

// Makes the caller instance for the length of a test (with the recorder's
// error function) and terminates it at the end. Boxes are scripted and
// recorded meanwhile. Fails the test when an instance already exists.
class CallerInstanceFixture {
public:
    explicit CallerInstanceFixture(const CallerOptions& options = {});
    ~CallerInstanceFixture();
    CallerInstanceFixture(const CallerInstanceFixture&) = delete;
    CallerInstanceFixture& operator=(const CallerInstanceFixture&) = delete;

    HVCallerInstance* Instance() const { return HVGetCallerInstancePtr(); }
    ErrorRecorder& Errors() { return errors_; }
    ScriptedMessageBoxes& Boxes() { return boxes_; }
    const TempDir& Dir() const { return dir_; }
    const std::filesystem::path& ProfilePath() const { return profile_; }

private:
    TempDir dir_;
    ScriptedMessageBoxes boxes_;
    ErrorRecorder errors_;
    std::filesystem::path profile_;
};

} // namespace testkit
