// A recording host for worksheet import filters: loads a filter library,
// handshakes as the worksheet does (host version 7), opens an instance and
// runs imports, keeping every record as one line of text. wsi-probe prints
// the same lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sheetfilters/WsiProtocol.h>

namespace testkit {

// One line per record: "Number 1,2 42", "Text 0,0 \"A;B\"", "Empty 3,1",
// "Format 0,-1 flags=0x000a width=12", "Begin module=118 version=5",
// "SheetInfo flags=0", "TextItem flags=2 title=\"Sheet1\"".
std::string FormatWsiRecord(const WsiRecord& record);

struct WsiRun {
    int32_t result = 0;
    std::vector<std::string> lines;
    std::vector<int32_t> positions; // inputPosition of each record
    int32_t inputSize = -1;         // from the Begin record
    int64_t recordCount = 0;        // all records, also those not kept as lines
};

class WsiFilterHost {
public:
    // A bare name is taken from the build's library folder.
    explicit WsiFilterHost(const std::string& module);
    ~WsiFilterHost();
    WsiFilterHost(const WsiFilterHost&) = delete;
    WsiFilterHost& operator=(const WsiFilterHost&) = delete;

    bool Ready() const { return instance_ != nullptr; }
    const std::string& Error() const { return error_; }
    WsiFunctionTable& Table() { return table_; }
    WsiHandle Instance() const { return instance_; }
    const HvPluginInfo& Info() const { return info_; }

    // The receiver answers 0 (abort) at this record (0-based), -1 never.
    int abortAt = -1;
    // Records beyond this many are counted but not kept as lines.
    int64_t keepLines = 100000;
    // Prints each line to stdout as it arrives (wsi-probe).
    bool echo = false;
    // Called with each record before the receiver answers.
    std::function<void(const WsiRecord&)> onRecord;
    // The text sub-type of the requests.
    int32_t subType = 0;

    WsiRun ImportFile(const std::string& path, uint16_t flags = WSI_REQUEST_IMPORT,
                      const char* options = nullptr);
    WsiRun ImportMemory(const std::string& bytes, uint16_t flags = WSI_REQUEST_IMPORT,
                        const char* options = nullptr);

private:
    static int32_t Receive(WsiRecord* record, void* host);
    WsiImportRequest Request(const char* path, uint16_t flags, const char* options);

    void* module_ = nullptr;
    WsiFunctionTable table_{};
    HvPluginInfo info_{};
    WsiHandle instance_ = nullptr;
    std::string error_;
    WsiRun* run_ = nullptr;
};

} // namespace testkit
