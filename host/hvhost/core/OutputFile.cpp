#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hvhost {

PendingOutput* PendingOutputs::Add(const std::string& path, std::string& error) {
    auto file = std::make_unique<PendingOutput>();
    if (!file->Create(path, error))
        return nullptr;
    files_.push_back(std::move(file));
    return files_.back().get();
}

bool PendingOutputs::CommitAll(std::string& error) {
    for (const auto& file : files_)
        if (!file->Commit(error))
            return false;
    return true;
}

bool WriteWholeFile(PendingOutput& file, const std::string& text, std::string& error) {
    return file.Write(text, error);
}

bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
    if (path.empty() || path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            error = std::string("cannot write the output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    return plat::WriteFileReplacing(path, text, error);
}

} // namespace hvhost
