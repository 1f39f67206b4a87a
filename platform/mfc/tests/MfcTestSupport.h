// What the framework-class tests share: catching the exceptions the classes
// throw by pointer, and the reference files made by data/make_references.py.
#pragma once

#include <platform/mfc/Afx.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace mfctest {

// The run-time class of what f throws (null when it throws nothing); the
// exception is freed. With cause, also its m_cause for archive and file
// exceptions.
inline const plat::CRuntimeClass* ThrownClass(const std::function<void()>& f, int* cause = nullptr) {
    try {
        f();
    } catch (plat::CException* e) {
        const plat::CRuntimeClass* c = e->GetRuntimeClass();
        if (cause) {
            if (auto* archive = dynamic_cast<plat::CArchiveException*>(e))
                *cause = archive->m_cause;
            if (auto* file = dynamic_cast<plat::CFileException*>(e))
                *cause = file->m_cause;
        }
        e->Delete();
        return c;
    }
    return nullptr;
}

inline std::string DataPath(const char* name) {
    return std::string(HV_TEST_DATA_DIR) + "/" + name;
}

// The data lines of a reference file, '#' lines left out.
inline std::vector<std::string> ReferenceLines(const char* name) {
    std::ifstream in(DataPath(name));
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    if (hex == "-")
        return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// archive_bytes.txt: the bytes of each named record.
inline std::map<std::string, std::string> ArchiveReferences() {
    std::map<std::string, std::string> records;
    for (const std::string& line : ReferenceLines("archive_bytes.txt")) {
        std::istringstream fields(line);
        std::string name, hex;
        fields >> name >> hex;
        records[name] = FromHex(hex);
    }
    return records;
}

// The bytes a memory file holds.
inline std::string Contents(plat::CMemFile& file) {
    const plat::ULONGLONG length = file.GetLength();
    std::string bytes(size_t(length), '\0');
    file.SeekToBegin();
    file.Read(bytes.data(), plat::UINT(length));
    return bytes;
}

} // namespace mfctest
