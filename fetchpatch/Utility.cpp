/*
 * Supplies the wizard's shared helpers for boxes, text, arguments and fonts. WarningBox and
 * InternalError both clear pending keys, beep and show a box titled from the one stored
 * application name, but the first returns and the second throws. Their text passes through
 * VFormat, which bounds its length. The remaining functions keep no state between calls.
 */
#include "Utility.h"

#include <platform/base/MessageBox.h>
#include <platform/base/Sound.h>
#include <platform/base/Text.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fetchpatch {

using namespace plat;

namespace {

std::string& AppNameStorage() {
    // Built on first use, so the name can be asked for before SetAppName has run.
    static std::string name = "fetchpatch";
    return name;
}

std::string VFormat(size_t limit, const char* format, va_list args) {
    va_list copy;
    // The first pass only measures and uses up its argument list, so it works on a copy and leaves
    // `args` for the second.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    if (out.size() > limit) {
        // out[cut] is the first byte dropped. With limit 4 and "abcé" (5 bytes), out[4] is a
        // continuation byte, so the cut moves to 3 and "abc" remains.
        size_t cut = limit;
        // Never split a UTF-8 sequence: step back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

void DropKeyboardMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

} // namespace

const std::string& AppName() {
    return AppNameStorage();
}

void SetAppName(std::string name) {
    AppNameStorage() = std::move(name);
}

std::string Format(size_t limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = VFormat(limit, format, args);
    va_end(args);
    return out;
}

bool WarningBox(HWND owner, const char* format, ...) {
    // A key struck before the box appears would otherwise be delivered to it and could dismiss it
    // unread.
    DropKeyboardMessages();
    MessageBeep(0);
    va_list args;
    va_start(args, format);
    const std::string text = VFormat(512, format, args);
    va_end(args);
    MessageBox(owner, text.c_str(), AppName().c_str(), MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    return false;
}

void InternalError(const char* file, int line) {
    DropKeyboardMessages();
    MessageBeep(0);
    const std::string text =
        Format(1024, "Internal Error\nFile %s, Line %d", FileNamePart(file).c_str(), line);
    MessageBox(nullptr, text.c_str(), AppName().c_str(), MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    // The throw is what keeps the [[noreturn]] promise; callers have no code path after this call.
    AfxThrowUserException();
}

std::string FileNamePart(std::string_view path) {
    const size_t at = path.find_last_of("/:\\");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string NumberText(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 before i = 1
        // (six left) and i = 4 (three left).
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

int ProgressPercent(uint64_t bytes, uint64_t total) {
    if (total == 0)
        return 0;
    if (bytes >= total)
        return 100;
    // bytes < total, so bytes * 100 + total / 2 needs at most 71 bits.
    __extension__ typedef unsigned __int128 Wide;
    // Adding half the total rounds to nearest: 2 of 3 gives (200 + 1) / 3 = 67, and 199 of 200
    // already gives 100.
    const Wide scaled = static_cast<Wide>(bytes) * 100 + total / 2;
    return int(scaled / total);
}

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" yields an empty argument. Quotes may also sit
            // inside a word: a"b c"d becomes ab cd. An unclosed quote runs to the end of the text.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                out.push_back(std::move(current));
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(std::move(current));
    return out;
}

bool ConfigFromArguments(const std::vector<std::string>& args, std::string& path, bool& given,
                         std::vector<std::string>* rest) {
    given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The test is for a prefix, so "-install" also counts as the option. When it is repeated
        // the last path wins, and the path itself never goes into `rest`.
        if (a.rfind("-i", 0) == 0 || a == "/i") {
            if (i + 1 >= args.size())
                return false;
            path = args[++i];
            given = true;
        } else if (rest) {
            rest->push_back(a);
        }
    }
    return true;
}

std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // One '?' replaces one byte, line feeds and tabs included; bytes from 0x80 up pass, which
        // keeps UTF-8 text intact.
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

void SetTitleFont(CWnd* control, CFont& font) {
    if (control == nullptr)
        return;
    CFont* current = control->GetFont();
    LOGFONT lf{};
    if (current == nullptr || !current->GetLogFont(&lf))
        return;
    lf.lfHeight = LONG(lf.lfHeight * 1.5 + 0.5);
    lf.lfWeight = 700;
    // CreateFontIndirect needs an object with no font attached. The control does not copy the
    // font, so the caller must keep `font` alive as long as the control uses it.
    font.DeleteObject();
    if (font.CreateFontIndirect(&lf))
        control->SetFont(&font);
}

} // namespace fetchpatch
