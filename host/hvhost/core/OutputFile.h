// Output files are written beside their final names under temporary names
// and moved into place once complete, so that a cancelled or failed command
// leaves neither a partial file nor a damaged earlier one of that name. Only
// a regular file (or nothing) is replaced: a folder, device or FIFO at the
// path is refused, and a symbolic link keeps pointing at the file that gets
// the new contents.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <platform/base/Files.h>

namespace hvhost {

class PendingOutput {
public:
    // Creates an empty temporary beside the file path names, ending in the
    // same extension (so what goes by the extension still holds); it gets the
    // mode of an existing file of that name. False with a message.
    bool Create(const std::string& path, std::string& error) { return file_.Open(path, error); }
    // Where to write (for writers that take a path), and the name it gets.
    const std::string& Temporary() const { return file_.TemporaryPath(); }
    const std::string& Target() const { return file_.Target(); }
    // Writes text into the temporary.
    bool Write(std::string_view text, std::string& error) { return file_.Write(text, error); }
    // Moves the temporary into place; false with a message, the temporary
    // removed. A pending output never committed is removed when it goes.
    bool Commit(std::string& error) { return file_.Commit(error); }

private:
    plat::ReplacingFile file_;
};

// Outputs moved into place together, after the whole command succeeded.
class PendingOutputs {
public:
    // The pending output of path; null with a message.
    PendingOutput* Add(const std::string& path, std::string& error);
    bool CommitAll(std::string& error);

private:
    std::vector<std::unique_ptr<PendingOutput>> files_;
};

// Writes text into the temporary of a pending output.
bool WriteWholeFile(PendingOutput& file, const std::string& text, std::string& error);

// "" when no output names the same file as an input or as another output,
// else a message naming both. Files are compared by device and inode, so a
// symbolic or hard link to an input counts as that input; paths that do not
// exist yet, empty paths and "-" (the standard streams) are never the same.
std::string SameFileConflict(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// The same as a usage error of command printed on stderr: kUsage, or 0 when
// the outputs are distinct. Commands call it once their arguments are parsed,
// before any work, so that a data file is never replaced by its own result.
int RefuseSameFiles(const char* command, const std::vector<std::string>& inputs,
                    const std::vector<std::string>& outputs);

// Writes text to path through a temporary moved into place, or to stdout for an empty path or "-". False with
// a message in error.
bool WriteOutput(const std::string& path, const std::string& text, std::string& error);

} // namespace hvhost
