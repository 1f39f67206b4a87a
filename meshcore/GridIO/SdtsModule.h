// One ISO 8211 module file of an SDTS transfer, with typed access to the
// subfields of its current record and the library's messages for the
// reader's result codes.
#pragma once

#include <iso8211/iso8211.h>

#include <cstdint>
#include <string>

namespace grd {

class CSdtsModule : public Iso8211Reader {
public:
    CSdtsModule() : Iso8211Reader{} {}
    // Opens the file with reporting; throws the integer -1 when it cannot.
    explicit CSdtsModule(const char* path);
    ~CSdtsModule() { Close(); }
    CSdtsModule(const CSdtsModule&) = delete;
    CSdtsModule& operator=(const CSdtsModule&) = delete;

    void Close() { Iso8211Close(this); }
    bool Open(const char* path, bool report);
    // Opens the transfer's module whose name replaces the characters before
    // the extension of transferPath ("CEL0" -> "IDEN"), found ignoring case.
    bool OpenModule(const char* transferPath, const char* moduleName, bool report);
    bool ReadRecord(bool report);
    bool GetString(const char* tag, const char* name, std::string& out, bool report);
    bool GetInt(const char* tag, const char* name, int& out, bool report);
    bool GetDouble(const char* tag, const char* name, double& out, bool report);
    // Reports the message of an ISO 8211 result code; always false.
    bool ReportCode(int code);

    // The subfield of the current record and the end of its field; false
    // when the record has no such subfield.
    bool FindSubfield(const char* tag, const char* name, const char*& data, const char*& fieldEnd,
                      const Iso8211Subfield*& subfield);

private:
    bool Missing(const char* tag, const char* name, bool report);
};

// Copies the text of the subfield at p (bounded by end) into out and
// returns the position after its terminator.
const char* CopySubfieldText(const char* p, const char* end, std::string& out);

} // namespace grd
