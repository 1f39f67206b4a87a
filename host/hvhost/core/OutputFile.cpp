/*
 * Takes a command's results to their final names or to stdout, and refuses outputs that would
 * replace an input or each other. RefuseSameFiles has to run before the outputs are written, as it
 * compares the files that exist at that moment. Several outputs go through PendingOutputs, which
 * holds them until CommitAll; a single finished text goes through WriteOutput.
 */
#include "OutputFile.h"

#include "Command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace hvhost {

// Only a file whose temporary was created enters the list. The list owns it, and the pointer stays
// valid as more are added because the vector holds pointers, not the objects.
PendingOutput* PendingOutputs::Add(const std::string& path, std::string& error) {
    auto file = std::make_unique<PendingOutput>();
    if (!file->Create(path, error))
        return nullptr;
    files_.push_back(std::move(file));
    return files_.back().get();
}

// Commits in the order of Add and stops at the first failure: outputs already moved stay in place,
// later ones are not moved.
bool PendingOutputs::CommitAll(std::string& error) {
    for (const auto& file : files_)
        if (!file->Commit(error))
            return false;
    return true;
}

bool WriteWholeFile(PendingOutput& file, const std::string& text, std::string& error) {
    return file.Write(text, error);
}

namespace {

// Both parts are needed, since an inode number is unique only within its device.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// The file a path names, links followed; none for "-", "" and what does not exist.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status;
    if (path.empty() || path == "-" || stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

} // namespace

std::string SameFileConflict(const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs) {
    std::vector<std::pair<FileIdentity, const std::string*>> seen;
    for (const std::string& in : inputs)
        if (std::optional<FileIdentity> id = IdentityOf(in))
            seen.emplace_back(*id, &in);
    // Fixed before outputs join the list: with 2 existing inputs, entries 0 and 1 are inputs and
    // entry 2 on are outputs.
    const size_t inputCount = seen.size();
    for (const std::string& out : outputs) {
        std::optional<FileIdentity> id = IdentityOf(out);
        if (!id)
            continue;
        for (size_t k = 0; k < seen.size(); ++k)
            if (seen[k].first == *id)
                return "the output " + out + " is the same file as the " +
                       (k < inputCount ? "input " : "output ") + *seen[k].second +
                       "; it would be replaced: give another output name";
        // Added after its own comparison, so an output meets only the inputs and the outputs
        // before it.
        seen.emplace_back(*id, &out);
    }
    return {};
}

int RefuseSameFiles(const char* command, const std::vector<std::string>& inputs,
                    const std::vector<std::string>& outputs) {
    const std::string conflict = SameFileConflict(inputs, outputs);
    return conflict.empty() ? kOk : UsageError(command, conflict);
}

bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
    if (path.empty() || path == "-") {
        // The flush brings out an error of buffered data here, while it can still be reported.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            error = std::string("cannot write the output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    return plat::WriteFileReplacing(path, text, error);
}

} // namespace hvhost
