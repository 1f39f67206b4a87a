// The recent-file list.
#include <toolbase/RecentFiles.h>

#include <platform/base/Menu.h>
#include <platform/base/Paths.h>
#include <platform/base/Profile.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Labels and keys carry one digit, so the list holds at most six entries.
constexpr int kMaxEntries = 6;
constexpr int kDefaultLength = 4;
constexpr size_t kDisplayLimit = 30;
// Room for 260 bytes of path and the terminator.
constexpr uint32_t kValueSize = 261;

struct RecentList {
    std::mutex lock;
    int maximum = kDefaultLength;
    std::vector<std::string> entries; // most recent first
};

// The list is created on first use and never deleted, so it stays usable while other static
// objects are being destroyed.
RecentList& TheList() {
    static RecentList* list = new RecentList;
    return *list;
}

// Keys count from one: index 0 is "File1".
std::string KeyOf(int index) {
    return "File" + std::to_string(index + 1);
}

// Ends in a separator so that a prefix match stops at a folder boundary: "/home/ab/" does not
// match "/home/abc/x". Empty when the folder cannot be read, and DisplayForm then keeps the path
// absolute.
std::string CurrentFolder() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    std::string folder = buffer;
    if (folder.empty() || !plat::IsPathSeparator(folder.back()))
        folder += '/';
    return folder;
}

// The path as a menu shows it: relative to the current folder when inside
// it, and long paths shortened to their beginning, "...", and the file name.
std::string DisplayForm(std::string path, const std::string& currentFolder) {
    if (!currentFolder.empty() && path.compare(0, currentFolder.size(), currentFolder) == 0)
        path.erase(0, currentFolder.size());
    if (path.size() <= kDisplayLimit)
        return path;
    size_t nameStart = plat::FileNameStart(path);
    std::string name = path.substr(nameStart);
    // The head is cut at the last separator at or before this index, which keeps head, dots,
    // separator and name within 30 characters. For "/data/projects/archive/drawings/plan.txt" the
    // name has 8 characters, the limit is 17, the separator found is at 14, and the result is
    // "/data/projects/.../plan.txt". A name longer than 25 characters makes the limit negative and
    // gets no head.
    long limit = 25 - long(name.size());
    std::string head;
    char separator = '\\';
    for (long i = std::min<long>(limit, long(path.size()) - 1); i >= 0; --i) {
        if (plat::IsPathSeparator(path[size_t(i)])) {
            head = path.substr(0, size_t(i) + 1);
            separator = path[size_t(i)];
            break;
        }
    }
    if (head.empty() && nameStart > 0 && plat::IsPathSeparator(path[nameStart - 1]))
        separator = path[nameStart - 1];
    return head + "..." + separator + name;
}

// Puts a path on top of the list (caller holds the lock).
bool SetFileLocked(RecentList& list, const std::string& path) {
    if (path.empty())
        return false;
    try {
        // A path already in the list moves to the top instead of appearing twice. The comparison
        // is exact, including case.
        auto it = std::find(list.entries.begin(), list.entries.end(), path);
        if (it != list.entries.end())
            list.entries.erase(it);
        if (list.maximum == 0)
            return true;
        // Makes room for one: with a maximum of 4 and 4 entries, the oldest is dropped and 3
        // remain. The test for zero above keeps the subtraction from going below zero.
        if (int(list.entries.size()) >= list.maximum)
            list.entries.resize(size_t(list.maximum - 1));
        list.entries.insert(list.entries.begin(), path);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

int rflInitialize(char* profilePath, char* section) {
    RecentList& list = TheList();
    std::lock_guard guard(list.lock);
    list.entries.clear();
    int maximum = int(plat::GetPrivateProfileInt(section, "MaxRFL", kDefaultLength, profilePath));
    list.maximum = std::clamp(maximum, 0, kMaxEntries);
    // Read from the last key to the first, because each path goes on top; "File1" therefore ends
    // up most recent. Blank keys are skipped, which closes gaps.
    for (int i = list.maximum - 1; i >= 0; --i) {
        char value[kValueSize];
        plat::GetPrivateProfileString(section, KeyOf(i).c_str(), "", value, kValueSize, profilePath);
        if (value[0] != '\0')
            SetFileLocked(list, value);
    }
    return 1;
}

int rflTerminate(char* profilePath, char* section) {
    RecentList& list = TheList();
    std::lock_guard guard(list.lock);
    for (int i = 0; i < list.maximum; ++i) {
        // Unused slots are written as empty strings, so that old keys do not bring back paths no
        // longer in the list.
        const char* value = size_t(i) < list.entries.size() ? list.entries[size_t(i)].c_str() : "";
        plat::WritePrivateProfileString(section, KeyOf(i).c_str(), value, profilePath);
    }
    list.entries.clear();
    return 1;
}

int rflSetFile(char* path) {
    if (path == nullptr)
        return 0;
    RecentList& list = TheList();
    std::lock_guard guard(list.lock);
    return SetFileLocked(list, path) ? 1 : 0;
}

int rflGetFile(int index, char* out, int size) {
    if (out == nullptr || size <= 0)
        return 0;
    RecentList& list = TheList();
    std::lock_guard guard(list.lock);
    // Index 0 is the most recent file. An index outside the list still leaves a valid empty string
    // in the buffer.
    if (index < 0 || size_t(index) >= list.entries.size()) {
        out[0] = '\0';
        return 0;
    }
    return int(plat::CopyTruncated(out, size_t(size), list.entries[size_t(index)].c_str()));
}

int rflAddToMenu(plat::HMENU menu, int position, int firstCommandId) {
    RecentList& list = TheList();
    std::lock_guard guard(list.lock);
    bool removed = false;
    for (int i = 0; i < list.maximum; ++i) {
        if (plat::DeleteMenu(menu, unsigned(firstCommandId + i), plat::MF_BYCOMMAND)) {
            removed = true;
            // The position counts the old entries in front of it, so each removal moves it back: 5
            // with three removed becomes 2.
            if (position > 0)
                --position;
        }
    }
    std::string current = CurrentFolder();
    for (size_t i = 0; i < list.entries.size(); ++i) {
        // If old entries were removed, their separator is still in the menu and must not be added
        // again.
        if (i == 0 && !removed)
            plat::InsertMenu(menu, unsigned(position++), plat::MF_BYPOSITION | plat::MF_SEPARATOR, 0,
                             nullptr);
        // The ampersand makes the digit the item's access key. Entry i gets command firstCommandId
        // + i, so the difference is the index for rflGetFile.
        std::string label = "&" + std::to_string(i + 1) + " " + DisplayForm(list.entries[i], current);
        plat::InsertMenu(menu, unsigned(position++), plat::MF_BYPOSITION | plat::MF_STRING,
                         unsigned(firstCommandId) + unsigned(i), label.c_str());
    }
    return 1;
}
