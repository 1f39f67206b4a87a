// The output processors' test fixture: a caller instance with its own
// profile and recorded reports, one processor module loaded from the build
// through the probe host, and the file it writes read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <testkit/HvoProbe.h>
#include <testkit/ToolbaseHost.h>

namespace testkit {

inline std::string ProcessorModulePath(const std::string& name) {
    return std::string(HV_BUILD_DIR) + "/lib/" + name + ".so";
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProcessorExport {
public:
    // The profile text is written before the module sees the caller instance.
    explicit ProcessorExport(const std::string& module, const std::string& extension,
                             const std::string& profile = "")
        : own_(std::make_unique<CallerInstanceFixture>()), caller_(*own_) {
        if (!profile.empty())
            std::ofstream(caller_.ProfilePath()) << profile;
        Start(module, extension);
    }
    // Another export on a caller instance that already exists.
    ProcessorExport(CallerInstanceFixture& caller, const std::string& module, const std::string& extension)
        : caller_(caller) {
        Start(module, extension);
    }

    bool Loaded() const { return loaded_; }
    HvoProbe& Probe() { return probe_; }
    CallerInstanceFixture& Caller() { return caller_; }
    std::filesystem::path Path(const std::string& name) const { return caller_.Dir().Path() / name; }
    const std::filesystem::path& Out() const { return out_; }

    // Runs the script's lines (each must read) and answers their results,
    // one a line.
    std::string Script(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream results, errors;
        EXPECT_EQ(probe_.RunScript(in, results, errors), 0) << errors.str();
        return results.str();
    }
    // Runs the script, ends the export and answers the file written.
    std::string Write(const std::string& script) {
        Script(script);
        if (!probe_.Created())
            probe_.Create(out_.string());
        if (probe_.Odc())
            deleteResult_ = probe_.Delete();
        return ReadWholeFile(out_);
    }
    int32_t DeleteResult() const { return deleteResult_; }
    std::string Profile() const { return ReadWholeFile(caller_.ProfilePath()); }

    // Ids and flags of the reports sent since the module was loaded (version notes left out).
    std::vector<uint16_t> Reports() {
        std::vector<uint16_t> ids;
        for (const ErrorCall& c : caller_.Errors().Calls())
            if (!(c.flags & 0x4000) && c.messageId != 0)
                ids.push_back(c.messageId);
        return ids;
    }
    std::vector<uint16_t> ReportFlags() {
        std::vector<uint16_t> flags;
        for (const ErrorCall& c : caller_.Errors().Calls())
            if (!(c.flags & 0x4000) && c.messageId != 0)
                flags.push_back(c.flags);
        return flags;
    }

private:
    void Start(const std::string& module, const std::string& extension) {
        std::string error;
        loaded_ = probe_.Load(ProcessorModulePath(module), error);
        EXPECT_TRUE(loaded_) << error;
        out_ = Path("out." + extension);
        probe_.SetOutput(out_.string());
        caller_.Errors().Clear();
    }

    std::unique_ptr<CallerInstanceFixture> own_;
    CallerInstanceFixture& caller_;
    HvoProbe probe_;
    bool loaded_ = false;
    std::filesystem::path out_;
    int32_t deleteResult_ = -1;
};

} // namespace testkit
