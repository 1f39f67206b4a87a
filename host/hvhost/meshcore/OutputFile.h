// Output files are written beside their final names under temporary names
// and moved into place once complete, so that a cancelled or failed command
// leaves neither a partial file nor a damaged earlier one of that name.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace hvhost {

class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput(); // removes the temporary unless it was moved into place
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates an empty temporary in the folder of path, named after it and
    // ending in the same extension (so what goes by the extension still
    // holds); it gets the mode of an existing file of that name. False with
    // a message.
    bool Create(const std::string& path, std::string& error);
    // Where to write, and the name it gets.
    const std::string& Temporary() const { return temporary_; }
    const std::string& Target() const { return path_; }
    // Moves the temporary into place; false with a message, the temporary removed.
    bool Commit(std::string& error);

private:
    void Forget();

    std::string path_, temporary_;
    int slot_ = -1;
};

// Outputs moved into place together, after the whole command succeeded.
class PendingOutputs {
public:
    // The pending output of path; null with a message.
    const PendingOutput* Add(const std::string& path, std::string& error);
    bool CommitAll(std::string& error);

private:
    std::vector<std::unique_ptr<PendingOutput>> files_;
};

// Writes text into the temporary of a pending output.
bool WriteWholeFile(const PendingOutput& file, const std::string& text, std::string& error);

// Writes text to path through a temporary moved into place, or to stdout for an empty path or "-". False with
// a message in error.
bool WriteOutput(const std::string& path, const std::string& text, std::string& error);

// Removes the temporaries still pending; safe in a signal handler that is
// about to end the program.
void RemovePendingTemporaries();

} // namespace hvhost
