// The fixture of drawcore's tests: a caller instance whose profile lists the
// screen processor and the recorder, drawcore started on it, and the
// recorder's call log read back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <drawcore/ImaExport.h>
#include <drawcore/ImaPolygon.h>
#include <drawcore/drawcore.h>
#include <testkit/ToolbaseHost.h>

namespace drawcore_test {

inline constexpr int kScreen = 0;
inline constexpr int kRecorder = 1;

inline constexpr const char* kStrokeEngine = "[Font Engines]\nSymbols=VYRSYM.DLL\n";
inline constexpr const char* kAllEngines = "[Font Engines]\nFreeType=VYRFT.DLL\nSymbols=VYRSYM.DLL\n";

inline std::string StandardProcessors() {
    return "[Output Processors]\nScreen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL F rec\n";
}

// A caller instance with a profile written before drawcore reads it.
class Host {
public:
    explicit Host(const std::string& profile, const std::string& recorderOptions = "") {
        // Handles need a font: the stroke engine is the quickest to start.
        std::string fonts = profile.find("[Font Engines]") == std::string::npos ? kStrokeEngine : "";
        std::string text = profile + fonts + "[Options,HVRECORD]\nLog=" + LogPath() + "\n" + recorderOptions;
        std::ofstream(caller_.ProfilePath()) << text;
    }
    testkit::CallerInstanceFixture& Caller() { return caller_; }
    std::string LogPath() const { return (caller_.Dir().Path() / "calls.log").string(); }

    // The recorder's lines, without the queries and brackets of every call
    // unless asked for.
    std::vector<std::string> Log(bool everything = false) const {
        std::ifstream in(LogPath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!everything && IsChatter(line))
                continue;
            lines.push_back(line);
        }
        return lines;
    }
    void ClearLog() const { std::ofstream(LogPath(), std::ios::trunc); }

    static bool IsChatter(const std::string& line) {
        static const char* const kPrefixes[] = {"13 ", "67 ", "68 ", "69 ", "23 ", "29 ", "33 ", "35 ", "37 ",
                                                "39 ", "25 ", "27 ", "31 ", "0 ",  "1 ",  "3 ",  "10 "};
        for (const char* p : kPrefixes)
            if (line.rfind(p, 0) == 0)
                return true;
        return false;
    }

    std::vector<uint16_t> ReportedIds() const {
        std::vector<uint16_t> ids;
        for (const auto& c : const_cast<Host*>(this)->caller_.Errors().Calls())
            if (!(c.flags & 0x4000))
                ids.push_back(c.messageId);
        return ids;
    }

private:
    testkit::CallerInstanceFixture caller_;
};

// drawcore running on a host profile, terminated at the end.
class Drawcore {
public:
    explicit Drawcore(Host& host) : host_(host) {
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        started_ = ImaInit(&init, &table_) == 1;
    }
    ~Drawcore() {
        if (started_)
            table_.TerminateInstance();
    }
    bool Started() const { return started_; }
    const IMAFNTAB& T() const { return table_; }
    const IMAFNTAB* operator->() const { return &table_; }

private:
    Host& host_;
    IMAFNTAB table_{};
    bool started_ = false;
};

inline bool Contains(const std::vector<uint16_t>& ids, uint16_t id) {
    for (uint16_t i : ids)
        if (i == id)
            return true;
    return false;
}

} // namespace drawcore_test
