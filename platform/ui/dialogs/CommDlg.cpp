// The common dialogs, built as dialogs of this layer from templates made
// here, so that the responder answers them as any other dialog.
#include "ControlKit.h"
#include "DialogRun.h"
#include "SystemTexts.h"

#include <platform/base/Text.h>
#include <platform/gdi/Device.h>
#include <platform/ui/CommDlg.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace plat {

namespace {

// Error of the last common dialog on this thread, read by CommDlgExtendedError. Every dialog
// resets it to 0 on entry, so a FALSE result with 0 here means that the user cancelled.
thread_local DWORD g_commError = 0;

// The length of a caller's string within its buffer of `size` bytes.
size_t BoundedLength(const char* text, size_t size) {
    // A buffer without a zero byte counts as full, so a caller's unterminated text is not read
    // past its end.
    const void* end = std::memchr(text, 0, size);
    return end ? size_t(static_cast<const char*>(end) - text) : size;
}
// Name of the printer last confirmed in the print dialog, shared by the whole process and empty
// until then. SelectedPrinterName checks it against the configured printers before it is used.
std::string& ChosenPrinter() {
    static std::string name;
    return name;
}

// Makes one control of a dialog template, placed in dialog units. Each control comes out as a
// visible child, so a caller that wants it hidden has to take WS_VISIBLE off again, as RunFind
// does for its match-case box.
DialogItemModel Control(const char* cls, const char* text, int id, uint32_t style, int x, int y, int cx,
                        int cy) {
    DialogItemModel item;
    item.className = cls;
    item.text.text = text;
    item.id = uint32_t(id);
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = int16_t(x);
    item.y = int16_t(y);
    item.cx = int16_t(cx);
    item.cy = int16_t(cy);
    return item;
}

// Empty dialog frame shared by the dialogs here. DS_SETFONT has to be among the styles for the
// point size and face to count.
DialogTemplateModel Frame(const char* caption, int cx, int cy) {
    DialogTemplateModel t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.caption = caption;
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
    t.cx = int16_t(cx);
    t.cy = int16_t(cy);
    return t;
}

constexpr uint32_t kTab = WS_TABSTOP;
constexpr uint32_t kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// ---- open and save ----

struct Filter {
    std::string name;
    std::vector<std::string> patterns;
};

// "Name\0*.a;*.b\0...\0\0", read at most `limit` bytes so that an
// unterminated list cannot run away.
std::vector<Filter> ParseFilters(const char* list) {
    std::vector<Filter> out;
    if (list == nullptr)
        return out;
    const char* p = list;
    for (int guard = 0; *p && guard < 256; ++guard) {
        Filter f;
        f.name = p;
        p += f.name.size() + 1;
        std::string patterns = p;
        p += patterns.size() + 1;
        size_t start = 0;
        // Splits at the semicolons and drops empty pieces, so "*.a;;*.b" gives two patterns.
        while (start <= patterns.size()) {
            const size_t semi = patterns.find(';', start);
            std::string one =
                patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            if (!one.empty())
                f.patterns.push_back(one);
            if (semi == std::string::npos)
                break;
            start = semi + 1;
        }
        out.push_back(std::move(f));
        // An empty pattern string means that the zero just passed was the one closing the list,
        // and reading on would leave the caller's text.
        if (patterns.empty())
            break;
    }
    return out;
}

// Matches without recursion by remembering the last star. On a mismatch that star takes one
// character more and the match resumes behind it. For "a.tar.gz" against "*.gz", the dot at 1
// matches but 't' is not 'g', so the star grows until the dot at 5, from where the rest fits.
bool Matches(const std::string& name, const std::string& pattern) {
    // '*' and '?' as a shell matches them, ignoring case.
    size_t n = 0, p = 0, star = std::string::npos, back = 0;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            back = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++back;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // A leftover ".*" also counts as matched, so "*.*" takes names without a dot: for "README" the
    // star consumes the name and ".*" remains.
    return p == pattern.size() || pattern.substr(p) == ".*";
}

// State of one open or save dialog. RunFileDialog owns it and keeps it until the window is
// destroyed; the window holds a plain pointer to it in DWLP_USER. The ofn structure belongs to the
// caller and is read and written while the dialog runs. The child is the caller's hook dialog, or
// null when there is none.
struct FileDialog {
    OPENFILENAME* ofn = nullptr;
    bool save = false;
    std::vector<Filter> filters;
    std::string folder;
    HWND child = nullptr;
    HWND window = nullptr;
    std::string defExt;
    bool done = false;
    bool accepted = false;
};

FileDialog* FileOf(HWND hwnd) {
    return reinterpret_cast<FileDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
}

// Turns the caller's filter index, which counts from 1, into an index into filters: 2 of 3 becomes
// 1. Zero or a number past the end means the first. With no filters the result is 0 too, so the
// caller must check that the vector is not empty.
size_t CurrentFilter(const FileDialog& f) {
    return f.ofn->nFilterIndex >= 1 && f.ofn->nFilterIndex <= f.filters.size() ? f.ofn->nFilterIndex - 1 : 0;
}

// Lists the folder anew: subfolders in square brackets whatever the filter, and files that match
// one pattern of the current filter, or all files when there are no filters. FileProc and
// ShowSelectedFiles recognise folders by the bracket.
void FillFileList(FileDialog& f) {
    HWND list = GetDlgItem(f.window, lst1);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code given, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(f.folder.empty() ? "." : f.folder, ec)) {
        const std::string name = entry.path().filename().string();
        const bool dir = entry.is_directory(ec);
        bool shown = dir;
        if (!dir && !f.filters.empty())
            for (const auto& pattern : f.filters[CurrentFilter(f)].patterns)
                shown = shown || Matches(name, pattern);
        else if (!dir)
            shown = true;
        if (shown)
            names.push_back(dir ? "[" + name + "]" : name);
        // The limit applies before sorting, so in a very large folder the names kept depend on the
        // order in which the system returns them.
        if (names.size() >= 5000)
            break;
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        SendMessage(list, LB_ADDSTRING, 0, LPARAM(n.c_str()));
}

// Sends a CDN_ notification to the hook's dialog and returns its answer, or 0 when there is no
// hook. The structure lives on the stack and is valid only during the call.
LRESULT NotifyHook(FileDialog& f, UINT code, char* file = nullptr) {
    if (f.child == nullptr)
        return 0;
    OFNOTIFY n{{f.window, 0, code}, f.ofn, file};
    // Cleared first, so that HookTakes does not read an answer left from an earlier notification.
    SetWindowLongPtr(f.child, DWLP_MSGRESULT, 0);
    return SendMessage(f.child, WM_NOTIFY, 0, LPARAM(&n));
}

// Turns typed text into a path: backslashes become slashes, a relative name is put behind the
// current folder, and dots are resolved. With the folder /data/docs, "..\b.txt" becomes
// /data/b.txt. This works on the text alone and does not ask whether the file exists.
std::string FullPath(const FileDialog& f, std::string name) {
    if (name.empty())
        return name;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::filesystem::path path(name);
    if (path.is_relative() && !f.folder.empty())
        path = std::filesystem::path(f.folder) / path;
    return path.lexically_normal().string();
}

// Adds the default extension when saving a name that has none: with "txt", "report" becomes
// "report.txt", while "report.v2" stays. When opening, the name is left as typed.
std::string WithDefaultExtension(const FileDialog& f, const std::string& path) {
    const std::filesystem::path p(path);
    if (p.has_extension() || !f.save)
        return path;
    if (!f.defExt.empty())
        return path + "." + f.defExt;
    return path;
}

// Makes the checks the caller's flags ask for and tells the user what is wrong. False means that
// the dialog stays open; for an existing file under OFN_OVERWRITEPROMPT the user's answer decides.
bool Confirm(const FileDialog& f, const std::string& path) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    const DWORD flags = f.ofn->Flags;
    const std::string name = std::filesystem::path(path).filename().string();
    if (!f.save && (flags & OFN_FILEMUSTEXIST) && !exists) {
        MessageBoxWindow(
            f.window,
            (name + "\n" + SystemText("File not found.\nCheck the file name and try again.")).c_str(),
            GetWindowTextString(f.window).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A bare name has no parent path, so the current directory is tested in its place.
    if ((flags & OFN_PATHMUSTEXIST) &&
        !std::filesystem::is_directory(std::filesystem::path(path).parent_path().empty()
                                           ? std::filesystem::path(".")
                                           : std::filesystem::path(path).parent_path(),
                                       ec)) {
        MessageBoxWindow(
            f.window,
            (name + "\n" + SystemText("Path does not exist.\nCheck the path and try again.")).c_str(),
            GetWindowTextString(f.window).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (f.save && (flags & OFN_OVERWRITEPROMPT) && exists)
        return MessageBoxWindow(
                   f.window, (name + " " + SystemText("already exists.\nDo you want to replace it?")).c_str(),
                   GetWindowTextString(f.window).c_str(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    return true;
}

bool MultiSelect(const FileDialog& f) {
    return !f.save && (f.ofn->Flags & OFN_ALLOWMULTISELECT);
}

// The names typed: the whole text, or where several files may be chosen,
// each name in double quotes ("a.grd" "b.grd").
std::vector<std::string> TypedNames(const FileDialog& f, const std::string& text) {
    if (!MultiSelect(f) || text.find('"') == std::string::npos)
        return {text};
    std::vector<std::string> names;
    // Each round starts at an opening quote and continues behind the closing one. If the last
    // quote is not closed, the rest of the text is taken as the name. Empty quotes are skipped, so
    // the result can be empty, which Accept treats as no name typed.
    for (size_t i = text.find('"'); i != std::string::npos; i = text.find('"', i)) {
        const size_t end = text.find('"', i + 1);
        const std::string name =
            text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        if (!name.empty())
            names.push_back(name);
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return names;
}

// Where the answer does not fit: FNERR_BUFFERTOOSMALL and the size it
// needs in the buffer's first two bytes.
bool BufferTooSmall(OPENFILENAME& o, size_t need) {
    g_commError = FNERR_BUFFERTOOSMALL;
    if (o.lpstrFile && o.nMaxFile >= 2) {
        // The size is stored in two bytes, low byte first, and capped at 65535: 300 is 0x012C and
        // is stored as 0x2C, 0x01. The result is false in every case, so the store functions can
        // return it directly.
        need = std::min<size_t>(need, 0xFFFF);
        o.lpstrFile[0] = char(need & 0xFF);
        o.lpstrFile[1] = char(need >> 8);
    }
    return false;
}

// Several files: the folder, then each name, every one ended by a zero
// byte and the list by a second one.
std::string ManyFilesAnswer(const FileDialog& f, const std::vector<std::string>& paths) {
    std::string folder = std::filesystem::path(f.folder).lexically_normal().string();
    // The trailing slash goes, except for the root folder, where it is the whole name.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string answer = folder;
    answer.push_back('\0');
    for (const std::string& path : paths) {
        const std::string name = std::filesystem::path(path).lexically_relative(folder).string();
        // When a path cannot be expressed relative to the folder the relative name is empty, and
        // the full path is written instead.
        answer += name.empty() ? path : name;
        answer.push_back('\0');
    }
    answer.push_back('\0');
    return answer;
}

bool StoreMany(FileDialog& f, const std::string& answer) {
    OPENFILENAME& o = *f.ofn;
    // The answer's size already counts both closing zeros, so it may fill the buffer exactly.
    if (o.lpstrFile == nullptr || answer.size() > o.nMaxFile)
        return BufferTooSmall(o, answer.size());
    std::memcpy(o.lpstrFile, answer.data(), answer.size());
    // strlen stops at the zero after the folder, so the offset points to the first file name:
    // "/data/maps" has 10 characters and gives 11.
    o.nFileOffset = WORD(std::strlen(answer.c_str()) + 1);
    o.nFileExtension = 0;
    return true;
}

// Writes the chosen path and its offsets to the caller's structure. For "/data/a.txt" the name
// starts at 6 and the extension at 8. When the path does not fit, neither is stored and the error
// is left for CommDlgExtendedError.
bool StoreResult(FileDialog& f, const std::string& path) {
    OPENFILENAME& o = *f.ofn;
    // With several files allowed, one file's path too ends with two zero bytes.
    const size_t ends = MultiSelect(f) ? 2 : 1;
    if (o.lpstrFile == nullptr || path.size() + ends > o.nMaxFile)
        return BufferTooSmall(o, path.size() + ends);
    std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
    if (ends == 2)
        o.lpstrFile[path.size() + 1] = '\0';
    const size_t slash = path.find_last_of('/');
    o.nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = path.find_last_of('.');
    // A dot that lies before the file name belongs to a folder. In that case, or without a dot,
    // the offset points at the closing zero, so the extension reads as empty.
    o.nFileExtension = WORD(dot == std::string::npos || dot < o.nFileOffset ? path.size() : dot + 1);
    if (o.lpstrFileTitle && o.nMaxFileTitle)
        CopyTruncated(o.lpstrFileTitle, o.nMaxFileTitle, path.c_str() + o.nFileOffset);
    // Tells the caller that the text after the last dot is not the default extension; case does
    // not count.
    if (!f.defExt.empty() && dot != std::string::npos &&
        kit::CompareNoCase(path.substr(dot + 1), f.defExt) != 0)
        o.Flags |= OFN_EXTENSIONDIFFERENT;
    return true;
}

// Asks the hook about the answer, shown in the caller's buffer; false when
// it refuses (the buffer gets its old text back).
bool HookTakes(FileDialog& f, const std::string& answer) {
    std::string kept;
    // The old text is kept because the answer is copied over it before the hook has agreed. An
    // answer that does not fit is not copied, and the store functions report the size afterwards.
    if (f.ofn->lpstrFile && f.ofn->nMaxFile)
        kept.assign(f.ofn->lpstrFile, BoundedLength(f.ofn->lpstrFile, f.ofn->nMaxFile));
    if (f.ofn->lpstrFile && answer.size() <= f.ofn->nMaxFile)
        std::memcpy(f.ofn->lpstrFile, answer.data(), answer.size());
    // The hook refuses only if both its reply and the DWLP_MSGRESULT it has set are non-zero.
    if (NotifyHook(f, CDN_FILEOK) && f.child && GetWindowLongPtr(f.child, DWLP_MSGRESULT)) {
        if (f.ofn->lpstrFile && f.ofn->nMaxFile)
            CopyTruncated(f.ofn->lpstrFile, f.ofn->nMaxFile, kept.c_str());
        return false;
    }
    return true;
}

// Takes several files at once. One name that fails its check stops the whole lot and leaves the
// dialog open with nothing stored. No default extension is added, as several files can be chosen
// only when opening.
void AcceptMany(FileDialog& f, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const std::string path = FullPath(f, name);
        if (!(f.ofn->Flags & OFN_NOVALIDATE) && !Confirm(f, path))
            return;
        paths.push_back(path);
    }
    const std::string answer = ManyFilesAnswer(f, paths);
    if (!HookTakes(f, answer))
        return;
    // When the buffer is too small the dialog still closes, but as cancelled, and the caller finds
    // the needed size in its buffer.
    f.accepted = StoreMany(f, answer);
    f.done = true;
    EndDialog(f.window, f.accepted ? IDOK : IDCANCEL);
}

// Acts on the name field, for the default button as well as for a double click in the list. An
// empty name does nothing and a folder is entered. A file passes the extension, the checks and the
// hook in that order before it is stored and the dialog ends.
void Accept(FileDialog& f) {
    const std::string text = GetWindowTextString(GetDlgItem(f.window, edt1));
    const std::vector<std::string> names = TypedNames(f, text);
    if (names.size() > 1) {
        AcceptMany(f, names);
        return;
    }
    const std::string name = names.empty() ? std::string() : names.front();
    if (name.empty())
        return;
    std::string path = FullPath(f, name);
    std::error_code ec;
    // Tested before the default extension is added; otherwise a folder "docs" would turn into the
    // file "docs.txt" when saving.
    if (std::filesystem::is_directory(path, ec)) {
        f.folder = path;
        SetDlgItemText(f.window, edt1, "");
        FillFileList(f);
        NotifyHook(f, CDN_FOLDERCHANGE);
        return;
    }
    path = WithDefaultExtension(f, path);
    if (!(f.ofn->Flags & OFN_NOVALIDATE) && !Confirm(f, path))
        return;
    // The hook sees the name in the caller's buffer and may refuse it.
    if (!HookTakes(f, std::string(path.c_str(), path.size() + 1)))
        return;
    f.accepted = StoreResult(f, path);
    f.done = true;
    EndDialog(f.window, f.accepted ? IDOK : IDCANCEL);
}

std::string GetListText(HWND list, int index) {
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length <= 0)
        return {};
    std::string text(size_t(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, WPARAM(index), LPARAM(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// With several files chosen in the list, the name field shows each in
// quotes; false when fewer than two are.
bool ShowSelectedFiles(FileDialog& f) {
    HWND list = GetDlgItem(f.window, lst1);
    const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
    if (count < 2)
        return false;
    std::vector<int> items(static_cast<size_t>(count));
    const LRESULT got = SendMessage(list, LB_GETSELITEMS, WPARAM(count), LPARAM(items.data()));
    std::string text;
    int files = 0;
    for (LRESULT i = 0; i < got; ++i) {
        const std::string name = GetListText(list, items[size_t(i)]);
        if (name.empty() || name.front() == '[') // folders are opened, not chosen
            continue;
        text += (text.empty() ? "\"" : " \"") + name + "\"";
        ++files;
    }
    if (files < 2)
        return false;
    SetDlgItemText(f.window, edt1, text.c_str());
    NotifyHook(f, CDN_SELCHANGE);
    return true;
}

// Procedure of the open and save dialogs. The clicks of the user and the CDM_ messages of the hook
// both end in the name field or in FileDialog, from where Accept takes them.
intptr_t FileProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        SendMessage(hwnd, WM_NEXTDLGCTL, WPARAM(GetDlgItem(hwnd, edt1)), TRUE);
        return FALSE; // the file name has the focus
    }
    // Null until WM_INITDIALOG has stored the pointer; controls may already send messages while
    // the dialog is being built.
    FileDialog* f = FileOf(hwnd);
    if (f == nullptr)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            Accept(*f);
            return TRUE;
        case IDCANCEL:
            f->done = true;
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case cmb1:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                // The combo counts from 0 and the caller's field from 1. It is written first
                // because FillFileList finds the patterns through it.
                f->ofn->nFilterIndex = DWORD(SendDlgItemMessage(hwnd, cmb1, CB_GETCURSEL, 0, 0) + 1);
                FillFileList(*f);
                NotifyHook(*f, CDN_TYPECHANGE);
            }
            return TRUE;
        case lst1:
            if (HIWORD(wParam) == LBN_SELCHANGE && MultiSelect(*f) && ShowSelectedFiles(*f))
                return TRUE;
            if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) {
                HWND list = GetDlgItem(hwnd, lst1);
                const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
                char text[1024] = {};
                // The length leaves out the closing zero, so it must be less than the buffer size.
                // A longer name is not taken over into the field.
                if (sel >= 0 && SendMessage(list, LB_GETTEXTLEN, WPARAM(sel), 0) < LRESULT(sizeof text)) {
                    SendMessage(list, LB_GETTEXT, WPARAM(sel), LPARAM(text));
                    std::string name = text;
                    // A folder loses its brackets: "[docs]" becomes "docs". On a double click
                    // Accept then sees that the name is a folder and enters it.
                    if (name.size() > 2 && name.front() == '[')
                        name = name.substr(1, name.size() - 2);
                    SetDlgItemText(hwnd, edt1, name.c_str());
                    NotifyHook(*f, CDN_SELCHANGE);
                    if (HIWORD(wParam) == LBN_DBLCLK)
                        Accept(*f);
                }
            }
            return TRUE;
        default:
            return FALSE;
        }
    case CDM_GETSPEC:
    case CDM_GETFILEPATH:
    case CDM_GETFOLDERPATH: {
        const std::string name = GetWindowTextString(GetDlgItem(hwnd, edt1));
        const std::string text = message == CDM_GETSPEC       ? name
                                 : message == CDM_GETFILEPATH ? FullPath(*f, name)
                                                              : f->folder;
        if (lParam && wParam)
            CopyTruncated(reinterpret_cast<char*>(lParam), size_t(wParam), text.c_str());
        // The result is the size needed including the zero byte, even when no buffer was given. It
        // goes through DWLP_MSGRESULT, since the TRUE returned by a dialog procedure says only
        // that the message was handled.
        SetWindowLongPtr(hwnd, DWLP_MSGRESULT, LRESULT(text.size() + 1));
        return TRUE;
    }
    case CDM_SETCONTROLTEXT:
        SetDlgItemText(hwnd, int(wParam), reinterpret_cast<const char*>(lParam));
        return TRUE;
    case CDM_HIDECONTROL:
        ShowWindow(GetDlgItem(hwnd, int(wParam)), SW_HIDE);
        return TRUE;
    case CDM_SETDEFEXT:
        f->defExt = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    default:
        return FALSE;
    }
}

// The dialog around the caller's child template: the standard controls on
// top, the child below them.
DialogTemplateModel FileTemplate(const OPENFILENAME& ofn, bool save) {
    const char* title = ofn.lpstrTitle ? ofn.lpstrTitle : SystemText(save ? "Save As" : "Open");
    DialogTemplateModel t = Frame(title, 280, 164);
    t.items = {
        Control("STATIC", SystemText("Look &in:"), -1, SS_LEFT, 7, 9, 40, 8),
        Control("COMBOBOX", "", cmb2, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 50, 7, 160, 100),
        Control("LISTBOX", "", lst1,
                kTab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                    (!save && (ofn.Flags & OFN_ALLOWMULTISELECT) ? LBS_EXTENDEDSEL : 0),
                7, 24, 266, 86),
        Control("STATIC", SystemText("File &name:"), stc3, SS_LEFT, 7, 117, 50, 8),
        Control("EDIT", "", edt1, kEdit, 60, 115, 150, 12),
        Control("STATIC", SystemText(save ? "Save as &type:" : "Files of &type:"), stc2, SS_LEFT, 7, 134, 50,
                8),
        Control("COMBOBOX", "", cmb1, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 60, 132, 150, 100),
        Control("BUTTON", SystemText(save ? "&Save" : "&Open"), IDOK, kTab | BS_DEFPUSHBUTTON, 216, 114, 57,
                14),
        Control("BUTTON", SystemText("Cancel"), IDCANCEL, kTab, 216, 131, 57, 14),
    };
    // RunFileDialog reads this box back under the same condition, so the two must change together.
    if (!save && !(ofn.Flags & OFN_HIDEREADONLY))
        t.items.push_back(Control("BUTTON", SystemText("Open as &read-only"), chx1, kTab | BS_AUTOCHECKBOX,
                                  60, 148, 100, 10));
    if (ofn.Flags & OFN_SHOWHELP)
        t.items.push_back(Control("BUTTON", SystemText("&Help"), pshHelp, kTab, 216, 148, 57, 14));
    return t;
}

// Checks what the caller passed; the error when it will not do.
DWORD CheckFileRequest(const OPENFILENAME* ofn, DialogTemplateModel& child, bool& hasChild) {
    // The size may be smaller by one pointer and two DWORDs, so callers that use the shorter form
    // of the structure are accepted.
    if (ofn == nullptr || ofn->lStructSize < sizeof(OPENFILENAME) - sizeof(void*) - 2 * sizeof(DWORD))
        return CDERR_STRUCTSIZE;
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr)
        return CDERR_NOHOOK;
    hasChild = false;
    if (ofn->Flags & OFN_ENABLETEMPLATE) {
        if (ofn->lpTemplateName == nullptr)
            return CDERR_NOTEMPLATE;
        if (!LoadDialogTemplate(ofn->hInstance, ofn->lpTemplateName, child))
            return CDERR_FINDRESFAILURE;
        hasChild = true;
    } else if (ofn->Flags & OFN_ENABLEHOOK) {
        child = DialogTemplateModel{}; // an empty child for the hook to live in
        hasChild = true;
    }
    return 0;
}

// Runs an open or save dialog from start to end: check the request, build the window, fill it,
// attach the hook's child, wait for the user, then hand back the result. Errors found before the
// window exists return FALSE with g_commError set.
BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
    RegisterStandardClasses();
    g_commError = 0;
    DialogTemplateModel child;
    bool hasChild = false;
    if (DWORD error = CheckFileRequest(ofn, child, hasChild)) {
        g_commError = error;
        return FALSE;
    }
    auto f = std::make_unique<FileDialog>();
    f->ofn = ofn;
    f->save = save;
    f->filters = ParseFilters(ofn->lpstrFilter);
    f->defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    std::string initial = ofn->lpstrFile && ofn->nMaxFile
                              ? std::string(ofn->lpstrFile, BoundedLength(ofn->lpstrFile, ofn->nMaxFile))
                              : "";
    f->folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : std::filesystem::current_path().string();
    // A path in the caller's buffer takes precedence over the initial folder: "/data/a.txt" opens
    // /data with a.txt in the name field.
    if (!initial.empty() && initial.find('/') != std::string::npos) {
        f->folder = std::filesystem::path(initial).parent_path().string();
        initial = std::filesystem::path(initial).filename().string();
    }

    DialogTemplateModel t = FileTemplate(*ofn, save);
    DialogRequest request;
    request.instance = ofn->hInstance;
    request.model = &t;
    // The top-level window above the given owner is used, because that is the one to disable while
    // the dialog is up.
    request.owner =
        ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? GetAncestor(ofn->hwndOwner, GA_ROOT) : nullptr;
    request.proc = FileProc;
    request.param = LPARAM(f.get());
    HWND window = CreateDialogFromModel(request);
    if (window == nullptr) {
        g_commError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // FillFileList, Accept and NotifyHook reach the controls through this handle, so it must be
    // set before the first of them runs.
    f->window = window;
    SendDlgItemMessage(window, cmb2, CB_ADDSTRING, 0, LPARAM(f->folder.c_str()));
    SendDlgItemMessage(window, cmb2, CB_SETCURSEL, 0, 0);
    for (const auto& filter : f->filters)
        SendDlgItemMessage(window, cmb1, CB_ADDSTRING, 0, LPARAM(filter.name.c_str()));
    SendDlgItemMessage(window, cmb1, CB_SETCURSEL, CurrentFilter(*f), 0);
    // CurrentFilter already treats such an index as the first filter; writing 1 back makes the
    // caller's field agree with what the combo shows.
    if (!f->filters.empty() && (ofn->nFilterIndex == 0 || ofn->nFilterIndex > f->filters.size()))
        ofn->nFilterIndex = 1;
    SetDlgItemText(window, edt1, initial.c_str());
    if (ofn->Flags & OFN_READONLY)
        CheckDlgButton(window, chx1, BST_CHECKED);
    FillFileList(*f);

    // The hook's child is created after the standard controls are filled, so it finds them ready
    // in its own WM_INITDIALOG.
    if (hasChild) {
        // Whatever the template says, the child must live inside the dialog: the popup and caption
        // styles go, and DS_CONTROL lets Tab move between its controls and those of the dialog.
        child.style =
            (child.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD | DS_CONTROL;
        if (!(child.style & DS_SETFONT)) {
            child.style |= DS_SETFONT;
            child.pointSize = 8;
            child.face = "MS Shell Dlg";
        }
        DialogRequest childRequest;
        childRequest.instance = ofn->hInstance;
        childRequest.model = &child;
        childRequest.owner = window;
        childRequest.proc = reinterpret_cast<DLGPROC>(ofn->lpfnHook);
        childRequest.param = LPARAM(ofn);
        f->child = CreateDialogFromModel(childRequest);
        if (f->child) {
            // The standard controls stay on top; the child goes below them
            // and the dialog grows by its height.
            RECT base, extra;
            GetClientRect(window, &base);
            GetClientRect(f->child, &extra);
            // The child starts where the standard part ends. If that part is 420 by 267 and the
            // child 500 by 60, the child lies at y 267 and the dialog grows by 80 in width and 60
            // in height.
            SetWindowPos(f->child, nullptr, 0, base.bottom, std::max(base.right, extra.right), extra.bottom,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            RECT frame;
            GetWindowRect(window, &frame);
            SetWindowPos(window, nullptr, 0, 0,
                         (frame.right - frame.left) + std::max(0, int(extra.right - base.right)),
                         (frame.bottom - frame.top) + extra.bottom,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Sent once f->child is set, since NotifyHook sends nothing before that.
        NotifyHook(*f, CDN_INITDONE);
    }

    HWND owner = request.owner;
    // An owner that was already disabled is not remembered, so it is not enabled by mistake when
    // the dialog ends.
    HWND disabled = owner && IsWindowEnabled(owner) ? owner : nullptr;
    if (disabled)
        EnableWindow(disabled, FALSE);
    dlg::SetModal(window, disabled);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    Shown shown = dlg::Snapshot(window, save ? ShownKind::FileSave : ShownKind::FileOpen);
    shown.owner = ofn->hwndOwner;
    dlg::RunLoop(window, shown);
    // The owner is enabled again before the dialog is destroyed. With a disabled owner, the system
    // would activate some other window instead. The owner may have been destroyed meanwhile, hence
    // IsWindow.
    if (disabled && IsWindow(disabled))
        EnableWindow(disabled, TRUE);
    if (!save && !(ofn->Flags & OFN_HIDEREADONLY)) {
        // The window still exists after the loop, so the box can be read here. This happens after
        // a cancel as well.
        if (IsDlgButtonChecked(window, chx1))
            ofn->Flags |= OFN_READONLY;
        else
            ofn->Flags &= ~OFN_READONLY;
    }
    shown.result = f->accepted ? IDOK : IDCANCEL;
    DestroyWindow(window);
    CurrentResponder()->Closed(shown);
    return f->accepted ? TRUE : FALSE;
}

// ---- print and page set-up ----

std::vector<PrinterConfig> Printers() {
    return ConfiguredPrinters();
}

// Lives on the stack of PrintDlg, which is possible because the dialog is modal and ends before
// PrintDlg returns.
struct PrintState {
    PRINTDLG* pd = nullptr;
    bool accepted = false;
};

// Checks and stores the print dialog's fields when OK is pressed. Filler::Proc in PrintDlg runs
// first and passes each message on to this procedure.
intptr_t PrintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    auto* s = reinterpret_cast<PrintState*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (s == nullptr || message != WM_COMMAND)
        return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK)
        return FALSE;
    PRINTDLG& pd = *s->pd;
    BOOL ok = FALSE;
    const UINT copies = GetDlgItemInt(hwnd, edt3, &ok, FALSE);
    // A count that is not a number, or lies outside 1 to 9999, becomes 1 without a message.
    pd.nCopies = WORD(ok && copies > 0 && copies < 10000 ? copies : 1);
    pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    if (IsDlgButtonChecked(hwnd, rad3)) {
        BOOL a = FALSE, b = FALSE;
        const UINT from = GetDlgItemInt(hwnd, edt1, &a, FALSE), to = GetDlgItemInt(hwnd, edt2, &b, FALSE);
        // Both ends must be numbers, in order and within the caller's pages: with pages 1 to 10,
        // the range 3 to 12 is refused. Returning without EndDialog leaves the dialog open for
        // another try.
        if (!a || !b || from > to || from < pd.nMinPage || to > pd.nMaxPage) {
            MessageBoxWindow(hwnd, SystemText("The page range is not valid."), SystemText("Print"),
                             MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
        }
        pd.nFromPage = WORD(from);
        pd.nToPage = WORD(to);
        pd.Flags |= PD_PAGENUMS;
    } else if (IsDlgButtonChecked(hwnd, rad2)) {
        pd.Flags |= PD_SELECTION;
    }
    const LRESULT sel = SendDlgItemMessage(hwnd, cmb4, CB_GETCURSEL, 0, 0);
    const std::vector<PrinterConfig> printers = Printers();
    // The combo was filled in the order of Printers(), so its index fits the list read again here.
    // The size check covers a list that has become shorter since.
    if (sel >= 0 && size_t(sel) < printers.size())
        ChosenPrinter() = printers[size_t(sel)].name;
    s->accepted = true;
    EndDialog(hwnd, IDOK);
    return TRUE;
}

DialogTemplateModel PrintTemplate(const PRINTDLG& pd) {
    DialogTemplateModel t = Frame(SystemText("Print"), 240, 128);
    const uint32_t noPages = (pd.Flags & PD_NOPAGENUMS) ? WS_DISABLED : 0;
    const uint32_t noSel = (pd.Flags & PD_NOSELECTION) ? WS_DISABLED : 0;
    // WS_GROUP on the first radio button and on the first page field bounds the group, so the
    // arrow keys move among the three buttons, and only the first is a tab stop. With
    // PD_NOPAGENUMS the Pages button and both fields are disabled together.
    t.items = {
        Control("STATIC", SystemText("&Printer:"), -1, SS_LEFT, 7, 9, 40, 8),
        Control("COMBOBOX", "", cmb4, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 50, 7, 183, 100),
        Control("BUTTON", SystemText("Print range"), -1, BS_GROUPBOX, 7, 26, 130, 70),
        Control("BUTTON", SystemText("&All"), rad1, kTab | WS_GROUP | BS_AUTORADIOBUTTON, 14, 38, 60, 10),
        Control("BUTTON", SystemText("&Selection"), rad2, BS_AUTORADIOBUTTON | noSel, 14, 51, 60, 10),
        Control("BUTTON", SystemText("Pa&ges"), rad3, BS_AUTORADIOBUTTON | noPages, 14, 64, 40, 10),
        Control("STATIC", SystemText("&from:"), -1, SS_LEFT, 20, 79, 20, 8),
        Control("EDIT", "", edt1, kEdit | WS_GROUP | noPages, 42, 77, 30, 12),
        Control("STATIC", SystemText("&to:"), -1, SS_LEFT, 78, 79, 12, 8),
        Control("EDIT", "", edt2, kEdit | noPages, 92, 77, 30, 12),
        Control("STATIC", SystemText("Number of &copies:"), -1, SS_LEFT, 145, 38, 60, 8),
        Control("EDIT", "1", edt3, kEdit | ES_NUMBER, 205, 36, 28, 12),
        Control("BUTTON", SystemText("OK"), IDOK, kTab | WS_GROUP | BS_DEFPUSHBUTTON, 122, 106, 55, 14),
        Control("BUTTON", SystemText("Cancel"), IDCANCEL, kTab, 180, 106, 55, 14),
    };
    return t;
}

// Gives the caller a device context for the selected printer if one was asked for. Without a
// printer it fails even when none was asked for. If both flags are set, PD_RETURNDC wins over
// PD_RETURNIC.
bool MakePrinterDC(PRINTDLG& pd) {
    const std::string name = SelectedPrinterName();
    if (name.empty()) {
        g_commError = PDERR_NODEFAULTPRN;
        return false;
    }
    if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
        pd.hDC = (pd.Flags & PD_RETURNDC) ? CreateDC(nullptr, name.c_str(), nullptr, nullptr)
                                          : CreateIC(nullptr, name.c_str(), nullptr, nullptr);
        if (pd.hDC == nullptr) {
            g_commError = CDERR_INITIALIZATION;
            return false;
        }
    }
    return true;
}

// Runs a dialog built here, modally over `owner`, answered by the responder.
bool RunBuilt(const DialogTemplateModel& t, HWND owner, DLGPROC proc, LPARAM param, ShownKind kind) {
    DialogRequest request;
    request.model = &t;
    request.owner = owner;
    request.proc = proc;
    request.param = param;
    request.kind = int(kind);
    return RunModalDialog(request) == IDOK;
}

struct SetupState {
    PAGESETUPDLG* psd = nullptr;
};

// Reads the margins when OK is pressed. They are taken as whole numbers in the unit the caller
// chose, with no conversion.
intptr_t SetupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    auto* s = reinterpret_cast<SetupState*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (s == nullptr || message != WM_COMMAND)
        return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK)
        return FALSE;
    // The two arrays go in step: the same index names a field of the dialog and the margin it
    // belongs to.
    const int ids[] = {edt4, edt5, edt6, edt7};
    LONG* fields[] = {&s->psd->rtMargin.left, &s->psd->rtMargin.top, &s->psd->rtMargin.right,
                      &s->psd->rtMargin.bottom};
    // All four values are read before one is stored, so a field that is not a number leaves the
    // caller's margins as they were.
    LONG values[4];
    for (int i = 0; i < 4; ++i) {
        BOOL ok = FALSE;
        values[i] = LONG(GetDlgItemInt(hwnd, ids[i], &ok, FALSE));
        if (!ok) {
            MessageBoxWindow(hwnd, SystemText("Enter a number for each margin."), SystemText("Page Setup"),
                             MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
        }
    }
    for (int i = 0; i < 4; ++i)
        *fields[i] = values[i];
    s->psd->Flags |= PSD_MARGINS;
    EndDialog(hwnd, IDOK);
    return TRUE;
}

// ---- find and replace ----

struct FindState {
    FINDREPLACE* fr = nullptr;
    bool replace = false;
    UINT message = 0;
};

// Copies the dialog's fields into the caller's structure and sends the owner the registered find
// message with a pointer to it. The old action and option flags are cleared first, so the owner
// sees one action and the options as they stand now.
void SendFind(HWND hwnd, FindState& s, DWORD action) {
    FINDREPLACE& fr = *s.fr;
    const std::string what = GetWindowTextString(GetDlgItem(hwnd, edt1));
    if (fr.lpstrFindWhat && fr.wFindWhatLen)
        CopyTruncated(fr.lpstrFindWhat, fr.wFindWhatLen, what.c_str());
    if (s.replace && fr.lpstrReplaceWith && fr.wReplaceWithLen)
        CopyTruncated(fr.lpstrReplaceWith, fr.wReplaceWithLen,
                      GetWindowTextString(GetDlgItem(hwnd, edt2)).c_str());
    fr.Flags &=
        ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM | FR_MATCHCASE | FR_WHOLEWORD | FR_DOWN);
    fr.Flags |= action;
    if (IsDlgButtonChecked(hwnd, chx1))
        fr.Flags |= FR_WHOLEWORD;
    if (IsDlgButtonChecked(hwnd, chx2))
        fr.Flags |= FR_MATCHCASE;
    // The replace dialog has no direction buttons, so it always searches downwards.
    if (s.replace || IsDlgButtonChecked(hwnd, rad2))
        fr.Flags |= FR_DOWN;
    if (fr.hwndOwner)
        SendMessage(fr.hwndOwner, s.message, 0, LPARAM(&fr));
}

intptr_t FindProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    auto* s = reinterpret_cast<FindState*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (s == nullptr)
        return FALSE;
    if (message == WM_DESTROY) {
        // The pointer is cleared before the state is freed, so messages that arrive later find
        // null and are left alone.
        SetWindowLongPtr(hwnd, DWLP_USER, 0);
        delete s;
        return FALSE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        SendFind(hwnd, *s, FR_FINDNEXT);
        return TRUE;
    case psh1:
        SendFind(hwnd, *s, FR_REPLACE);
        return TRUE;
    case psh2:
        SendFind(hwnd, *s, FR_REPLACEALL);
        return TRUE;
    case IDCANCEL:
        // The owner is told while the state still exists; DestroyWindow then brings WM_DESTROY,
        // which frees it.
        SendFind(hwnd, *s, FR_DIALOGTERM);
        DestroyWindow(hwnd);
        return TRUE;
    default:
        return FALSE;
    }
}

HWND RunFind(FINDREPLACE* fr, bool replace) {
    RegisterStandardClasses();
    g_commError = 0;
    if (fr == nullptr || fr->lStructSize < sizeof(FINDREPLACE) || fr->hwndOwner == nullptr ||
        !IsWindow(fr->hwndOwner) || fr->lpstrFindWhat == nullptr || fr->wFindWhatLen == 0) {
        // A null or short structure is reported as a size error, and a missing owner or search
        // buffer as a failed initialization.
        g_commError =
            fr == nullptr || fr->lStructSize < sizeof(FINDREPLACE) ? CDERR_STRUCTSIZE : CDERR_INITIALIZATION;
        return nullptr;
    }
    DialogTemplateModel t = Frame(SystemText(replace ? "Replace" : "Find"), 230, replace ? 94 : 62);
    const uint32_t hideCase = (fr->Flags & FR_HIDEMATCHCASE) ? 0 : WS_VISIBLE;
    const uint32_t noCase = (fr->Flags & FR_NOMATCHCASE) ? WS_DISABLED : 0;
    const uint32_t noWord = (fr->Flags & FR_NOWHOLEWORD) ? WS_DISABLED : 0;
    t.items = {Control("STATIC", SystemText("Fi&nd what:"), -1, SS_LEFT, 7, 9, 45, 8),
               Control("EDIT", fr->lpstrFindWhat, edt1, kEdit | WS_GROUP, 55, 7, 110, 12)};
    // Top of the options, moved down by 18 units to make room for the second field: the whole-word
    // box lies at 30 in the find dialog and at 48 in the replace dialog.
    int y = 24;
    if (replace) {
        t.items.push_back(Control("STATIC", SystemText("Re&place with:"), -1, SS_LEFT, 7, 26, 45, 8));
        t.items.push_back(
            Control("EDIT", fr->lpstrReplaceWith ? fr->lpstrReplaceWith : "", edt2, kEdit, 55, 24, 110, 12));
        y = 42;
    }
    t.items.push_back(Control("BUTTON", SystemText("Match &whole word only"), chx1,
                              kTab | BS_AUTOCHECKBOX | noWord, 7, y + 6, 100, 10));
    DialogItemModel matchCase = Control("BUTTON", SystemText("Match &case"), chx2,
                                        kTab | BS_AUTOCHECKBOX | noCase, 7, y + 20, 100, 10);
    // Control has already made the box visible, so that bit is removed before the caller's choice
    // is put in.
    matchCase.style = (matchCase.style & ~WS_VISIBLE) | hideCase;
    t.items.push_back(matchCase);
    if (!replace && !(fr->Flags & FR_HIDEUPDOWN)) {
        t.items.push_back(Control("BUTTON", SystemText("Direction"), -1, BS_GROUPBOX, 110, y, 58, 32));
        t.items.push_back(
            Control("BUTTON", SystemText("&Up"), rad1, WS_GROUP | BS_AUTORADIOBUTTON, 115, y + 12, 24, 10));
        t.items.push_back(
            Control("BUTTON", SystemText("&Down"), rad2, BS_AUTORADIOBUTTON, 138, y + 12, 26 + 4, 10));
    }
    t.items.push_back(Control("BUTTON", SystemText("&Find Next"), IDOK, kTab | WS_GROUP | BS_DEFPUSHBUTTON,
                              170, 6, 53, 14));
    if (replace) {
        t.items.push_back(Control("BUTTON", SystemText("&Replace"), psh1, kTab, 170, 23, 53, 14));
        t.items.push_back(Control("BUTTON", SystemText("Replace &All"), psh2, kTab, 170, 40, 53, 14));
    }
    t.items.push_back(
        Control("BUTTON", SystemText("Cancel"), IDCANCEL, kTab, 170, replace ? 57 : 23, 53, 14));
    // FindProc takes over this object and frees it at WM_DESTROY, however the window comes to be
    // closed.
    auto* s = new FindState{fr, replace, RegisterWindowMessage(FINDMSGSTRING)};
    DialogRequest request;
    request.instance = fr->hInstance;
    request.model = &t;
    request.owner = fr->hwndOwner;
    request.proc = FindProc;
    request.param = LPARAM(s);
    HWND window = CreateDialogFromModel(request);
    if (window == nullptr) {
        delete s;
        g_commError = CDERR_INITIALIZATION;
        return nullptr;
    }
    CheckDlgButton(window, chx1, (fr->Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, chx2, (fr->Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(window, rad1, rad2, (fr->Flags & FR_DOWN) ? rad2 : rad1);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

} // namespace

DWORD CommDlgExtendedError() {
    return g_commError;
}

BOOL GetOpenFileName(OPENFILENAME* ofn) {
    return RunFileDialog(ofn, false);
}
BOOL GetSaveFileName(OPENFILENAME* ofn) {
    return RunFileDialog(ofn, true);
}

// The printer the user last chose, provided it is still configured; otherwise the first one in the
// list. Empty means that there is no printer at all.
std::string SelectedPrinterName() {
    const std::vector<PrinterConfig> printers = Printers();
    for (const auto& p : printers)
        if (p.name == ChosenPrinter())
            return p.name;
    return printers.empty() ? std::string() : printers.front().name;
}

BOOL PrintDlg(PRINTDLG* pd) {
    RegisterStandardClasses();
    g_commError = 0;
    if (pd == nullptr || pd->lStructSize < sizeof(PRINTDLG)) {
        g_commError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // The caller wants the current printer without asking the user, so no dialog is shown.
    if (pd->Flags & PD_RETURNDEFAULT)
        return MakePrinterDC(*pd) ? TRUE : FALSE;
    if (Printers().empty()) {
        g_commError = PDERR_NODEFAULTPRN;
        return FALSE;
    }
    DialogTemplateModel t = PrintTemplate(*pd);
    PrintState state{pd, false};
    // The dialog is filled after creation through a first action of its own.
    struct Filler {
        // Fills the controls at WM_INITDIALOG and then lets PrintProc handle the message, which
        // stores the state pointer. Page fields the caller left at 0 show the first and last page
        // allowed, and a copy count of 0 shows 1.
        static intptr_t Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_INITDIALOG) {
                auto* s = reinterpret_cast<PrintState*>(lParam);
                const std::vector<PrinterConfig> printers = Printers();
                const std::string chosen = SelectedPrinterName();
                for (size_t i = 0; i < printers.size(); ++i) {
                    SendDlgItemMessage(hwnd, cmb4, CB_ADDSTRING, 0, LPARAM(printers[i].name.c_str()));
                    if (printers[i].name == chosen)
                        SendDlgItemMessage(hwnd, cmb4, CB_SETCURSEL, i, 0);
                }
                const PRINTDLG& p = *s->pd;
                CheckRadioButton(hwnd, rad1, rad3,
                                 (p.Flags & PD_PAGENUMS)    ? rad3
                                 : (p.Flags & PD_SELECTION) ? rad2
                                                            : rad1);
                SetDlgItemInt(hwnd, edt1, p.nFromPage ? p.nFromPage : p.nMinPage, FALSE);
                SetDlgItemInt(hwnd, edt2, p.nToPage ? p.nToPage : p.nMaxPage, FALSE);
                SetDlgItemInt(hwnd, edt3, p.nCopies ? p.nCopies : 1, FALSE);
            }
            return PrintProc(hwnd, message, wParam, lParam);
        }
    };
    // Both must hold: the dialog ended with IDOK, and PrintProc really took over the fields.
    if (!RunBuilt(t, pd->hwndOwner, Filler::Proc, LPARAM(&state), ShownKind::Print) || !state.accepted)
        return FALSE;
    return MakePrinterDC(*pd) ? TRUE : FALSE;
}

BOOL PageSetupDlg(PAGESETUPDLG* psd) {
    RegisterStandardClasses();
    g_commError = 0;
    if (psd == nullptr || psd->lStructSize < sizeof(PAGESETUPDLG)) {
        g_commError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    const bool metric = (psd->Flags & PSD_INHUNDREDTHSOFMILLIMETERS) != 0;
    // Margins from the caller count only with PSD_MARGINS. Otherwise they start at 2500 hundredths
    // of a millimetre, which is 25 mm, or at 1000 thousandths, which is one inch.
    if (!(psd->Flags & PSD_MARGINS)) {
        const LONG margin = metric ? 2500 : 1000;
        psd->rtMargin = {margin, margin, margin, margin};
    }
    // The paper size is the same in both units: 215.9 by 279.4 mm is 8.5 by 11 inches. It is set
    // even when no dialog is shown.
    psd->ptPaperSize = metric ? POINT{21590, 27940} : POINT{8500, 11000};
    if (psd->Flags & PSD_RETURNDEFAULT)
        return TRUE;
    DialogTemplateModel t = Frame(SystemText("Page Setup"), 200, 112);
    const char* unit = SystemText(metric ? "Margins (1/100 mm)" : "Margins (1/1000 inch)");
    // The edits stand in the order left, right, top, bottom, which is also the Tab order, while
    // the margin rectangle runs left, top, right, bottom. The ids follow the rectangle, from edt4
    // for left to edt7 for bottom.
    t.items = {
        Control("BUTTON", unit, -1, BS_GROUPBOX, 7, 7, 186, 60),
        Control("STATIC", SystemText("&Left:"), -1, SS_LEFT, 14, 22, 30, 8),
        Control("EDIT", "", edt4, kEdit | ES_NUMBER, 45, 20, 40, 12),
        Control("STATIC", SystemText("&Right:"), -1, SS_LEFT, 100, 22, 30, 8),
        Control("EDIT", "", edt6, kEdit | ES_NUMBER, 135, 20, 40, 12),
        Control("STATIC", SystemText("&Top:"), -1, SS_LEFT, 14, 42, 30, 8),
        Control("EDIT", "", edt5, kEdit | ES_NUMBER, 45, 40, 40, 12),
        Control("STATIC", SystemText("&Bottom:"), -1, SS_LEFT, 100, 42, 30, 8),
        Control("EDIT", "", edt7, kEdit | ES_NUMBER, 135, 40, 40, 12),
        Control("BUTTON", SystemText("OK"), IDOK, kTab | BS_DEFPUSHBUTTON, 82, 90, 55, 14),
        Control("BUTTON", SystemText("Cancel"), IDCANCEL, kTab, 140, 90, 55, 14),
    };
    SetupState state{psd};
    struct Filler {
        static intptr_t Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_INITDIALOG) {
                const RECT& m = reinterpret_cast<SetupState*>(lParam)->psd->rtMargin;
                SetDlgItemInt(hwnd, edt4, UINT(m.left), FALSE);
                SetDlgItemInt(hwnd, edt5, UINT(m.top), FALSE);
                SetDlgItemInt(hwnd, edt6, UINT(m.right), FALSE);
                SetDlgItemInt(hwnd, edt7, UINT(m.bottom), FALSE);
            }
            return SetupProc(hwnd, message, wParam, lParam);
        }
    };
    return RunBuilt(t, psd->hwndOwner, Filler::Proc, LPARAM(&state), ShownKind::PageSetup) ? TRUE : FALSE;
}

HWND FindText(FINDREPLACE* fr) {
    return RunFind(fr, false);
}
HWND ReplaceText(FINDREPLACE* fr) {
    return RunFind(fr, true);
}

} // namespace plat
