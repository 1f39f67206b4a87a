// The CD start menu: one window holding the picture and seven entries; the
// entry under the mouse turns red with a sound, and a click starts the
// chosen program from the disc's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/base/WinDef.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Window.h>

namespace discmenu {

inline constexpr const char* kClassName = "DiscMenu";
inline constexpr const char* kWindowTitle = "Setup Options";
inline constexpr const char* kPictureName = "DISCMENU";
inline constexpr const char* kHandCursorName = "HANDCURSOR";
inline constexpr unsigned kIconId = 1;
inline constexpr unsigned kHoverSoundId = 101;
// The accelerators' commands: Enter installs, Escape closes.
inline constexpr plat::WORD kCommandInstall = 100;
inline constexpr plat::WORD kCommandClose = 101;

// What a click on an entry does.
enum Action : int32_t {
    kInstall = 0,
    kReadMe = 1,
    kExplore = 3,
    kLumeoDemo = 4,
    kBrevantaDemo = 5,
    kTrelmoDemo = 6,
    kExit = 7,
};

inline constexpr plat::COLORREF kRestMarker = 0x00FFFFFF;
inline constexpr plat::COLORREF kRestText = 0x00000000;
inline constexpr plat::COLORREF kHoverColour = 0x000000FF;

struct MenuEntry {
    int32_t hovered;
    ::RECT rect;         // the label, in client coordinates
    ::POINT triangle[3]; // the marker left of the label
    plat::COLORREF marker;
    plat::COLORREF text;
    int32_t action;
    char label[32];
};
inline constexpr int kEntryCount = 7;

// A program to start: its argument vector and the folder it runs in.
struct Launch {
    std::vector<std::string> argv;
    std::string folder;
};

// What the menu does outside itself. Empty members take the real thing.
struct MenuHooks {
    // Starts a program; answers its process id, or -1 with the last error set.
    std::function<int64_t(const std::vector<std::string>& argv, const std::string& folder)> start;
    // Finds a viewer on PATH.
    std::function<std::optional<std::string>(std::string_view name)> findProgram;
    // Told of each sound, start and box, for --trace.
    std::function<void(const std::string& line)> trace;
};

struct MenuOptions {
    std::string folder; // the disc's folder, ending in '/'
    MenuHooks hooks;
};

// The folder of the running program (/proc/self/exe), ending in '/'.
std::string OwnProgramFolder();

// The program an action starts from `folder` (which ends in '/'): the disc's
// "NAME.EXE" is the executable NAME, each name found as given or else by its
// case-insensitive match in its folder; the viewer of "Read Me" and "Explore
// the CD" is xdg-open. Nothing for Exit, or when there is no viewer.
std::optional<Launch> LaunchFor(int32_t action, const std::string& folder, const MenuHooks& hooks);

// The failure box's text: the command, a line feed and the system's message
// for `error`.
std::string FailureText(const std::vector<std::string>& argv, plat::DWORD error);
// A failure text this long or longer is not shown.
inline constexpr size_t kLongestFailureText = 300;

// Registers the program's resources (picture, cursor, sound, icon) with the
// module this code is linked into.
void RegisterMenuResources();
// Registers the window class; false when it cannot be.
bool RegisterMenuClass();
void UnregisterMenuClass();

// Creates and shows the menu window; null when the picture cannot be shown.
plat::HWND CreateMenuWindow(const MenuOptions& options);

// The entries of a menu window (test access), null for another window.
const MenuEntry* MenuEntries(plat::HWND hwnd);
// The height of "ABC" in the window's font, which the layout is built on.
int MenuTextHeight(plat::HWND hwnd);
// Whether the window shows its picture through a palette of its own.
bool MenuUsesPalette(plat::HWND hwnd);

// The accelerator table: Enter and Escape.
plat::HACCEL MenuAccelerators();
// Hands a message to the accelerators, else translates and dispatches it.
void DispatchMenuMessage(plat::HWND hwnd, const plat::MSG& msg);

} // namespace discmenu
