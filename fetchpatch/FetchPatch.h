// The update wizard's application: what it holds for the whole run, the
// start-up that reads the configuration and the trusted key, runs the
// wizard and starts the verified package, and the seams tests replace.
#pragma once

#include "UpdateDescription.h"
#include "Verify.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fetchpatch {

// What the program does around the wizard that a test may replace.
struct Hooks {
    // Whether a program of that name runs: 1, 0, or -1 when it cannot tell.
    std::function<int(const std::string& exeFile)> isRunning;
    // Starts the package with its arguments (argv[0] is its path): the
    // process id, or -1 with the thread's last error set.
    std::function<int64_t(const std::vector<std::string>& argv)> start;
    // How long a page's Stop waits for its worker.
    uint32_t stopWait = 3000;
    // Time-outs of the transfers.
    uint32_t connectTimeout = 30000;
    uint32_t receiveTimeout = 60000;
    // The longest the update description may take, and the package: its
    // base time plus its signed size at the slowest rate accepted.
    uint32_t descriptionDeadline = 60000;
    uint32_t packageDeadline = 60000;
    uint64_t slowestBytesPerSecond = 4096;
    // The download status also goes to stderr, at most once a second.
    bool statusOnStderr = false;
    // Each page as it activates, as PNG files in this folder (empty: none).
    std::string captureFolder;
};

// The hooks of the real program: the process list and StartProcess.
Hooks DefaultHooks();

enum class Outcome {
    None,      // cancelled, failed or refused
    NoUpdates, // "No Updates Found": nothing to do is a success
    Started,   // the package was started
};

// The application object's state for the run.
struct UpdateApp {
    Settings settings;
    PublicKey key{};
    UpdateDescription description;
    std::string packagePath; // empty until a download succeeded and was verified
    WrittenFile packageFile; // the descriptor it was written through
    Outcome outcome = Outcome::None;
    Hooks hooks;
};

// The start-up for a configuration path: checks the file, the transfer
// library and the key, runs the wizard (modal, with the responder the
// caller installed) and then starts or keeps the package. The exit code: 0
// started or nothing to update, 1 refused, failed or cancelled.
int RunUpdate(const std::string& configPath, Hooks hooks);

// The configuration beside the program: its folder and "FetchPatch.ini".
std::string DefaultConfigPath();

} // namespace fetchpatch
