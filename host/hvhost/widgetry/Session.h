// widgetry started for one hvhost command: toolbase's caller instance,
// drawcore on the screen processor, then InitWidgetry on an attribute file.
#pragma once

#include <string>

#include <drawcore/drawcore.h>
#include <platform/base/Files.h>

namespace hvhost::widgetry {

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // attributeFile empty: the "Attrib.ini" found on the search path. The
    // library's reports go to stderr under the command's name.
    bool Start(const char* command, const std::string& attributeFile, std::string& error);
    const IMAFNTAB& T() const { return t_; }

private:
    plat::TempFile profile_;
    IMAFNTAB t_{};
    bool initialised_ = false;
    bool started_ = false;
};

// An attribute file with no sections, for commands that read archives.
bool MakeEmptyAttributeFile(plat::TempFile& file, std::string& error);

} // namespace hvhost::widgetry
