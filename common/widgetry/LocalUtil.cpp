/*
 * Reports errors through the host's callback, and supplies the string, archive and path helpers
 * that the library's dialogs use. The three Signal functions collect their variable arguments and
 * hand them to one report routine, which asks the host first and formats the text on request. The
 * source position set beforehand is shared state that goes along with that second call. Wherever
 * text is cut to a byte limit here, the cut is moved back to a whole UTF-8 character. Message ids
 * can be looked up once the string table is registered for the library's module.
 */
#include <widgetry/LocalUtil.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <platform/base/Sound.h>
#include <platform/base/StringTable.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {
namespace {

// The library's texts, kept as the system gives them.
const plat::StringEntry kWidgetryStrings[] = {
    {17800, "\n报告\n\n文本文件 (*.txt)\n.txt\n\n"},
    {17830, "全局内存不足"},
    {17831, "不能打开 %s"},
    {17832, "不能读取 %s"},
    {17833, "不能写入 %s"},
    {17834, "找不到 %s"},
    {17835, "文件已损坏"},
    {17836, "内部错误"},
    {17837, "非法数字值"},
    {17838, "值必须 > %g"},
    {17839, "值必须 >= %g"},
    {17840, "值必须 < %g"},
    {17841, "值必须 <= %g"},
    {17842, "值必须 > %g 且 < %g"},
    {17843, "值必须 > %g 值必须 <= %g"},
    {17844, "值必须 >= %g 且 < %g"},
    {17845, "值必须 >= %g 且 <= %g"},
    {17846, "不能创建 GDC"},
    {17847, "不能载入 %s"},
    {17848, "不能初始化 %s"},
    {17849, "不兼容版本的 %s"},
    {17870, "替换存在的 %s？"},
    {17871, "片断太大于 %s"},
    {17872, "传递坏符号索引于 (索引=%i)。"},
    {17876, "纯色"},
    {17877, "Internal Dash"},
    {17878, "Internal Dot"},
    {17879, "Internal Dash-Dot"},
    {17880, "Internal Dash-Dot-Dot"},
    {17881, "Invisible"},
    {17882, "无"},
    {17883, "纯色"},
    {17884, "Diagonal Cross"},
    {17885, "Crosshatch"},
    {17886, "Forward Slash"},
    {17887, "Backward Slash"},
    {17888, "垂直"},
    {17889, "水平"},
    {17890, "默认符号"},
    {17891, "范例文本"},
    // The tool tips of the text editor dialog, by control id.
    {17900, "字体"},
    {17904, "字符位置"},
    {17905, "剪切 (Ctrl+X)"},
    {17906, "拷贝 (Ctrl+C)"},
    {17907, "粘贴 (Ctrl+V)"},
    {17908, "加粗 (Ctrl+B)"},
    {17909, "倾斜 (Ctrl+I)"},
    {17910, "下划线 (Ctrl+U)"},
    {17911, "下标"},
    {17912, "上标"},
    {17914, "插入符号"},
    {17915, "子串垂直位置"},
    {17916, "水平排列"},
    {17917, "垂直排列"},
    {17918, "颜色"},
    {17919, "删除线 (Ctrl+S)"},
    {17920, "子串水平位置"},
    {17921, "点"},
    {17922, "插入日期/时间"},
    {17924, "重置位置/大小 (Ctrl+R)"},
    {17927, "重做 (Ctrl+Y)"},
    {17928, "字符位置"},
    {17930, "撤销 (Ctrl+Z)"},
    {17931, "放大/缩小"},
    {17932, "放大/缩小"},
    {17937, "插入模板"},
    {17938, "左齐文本"},
    {17939, "居中文本"},
    {17940, "右齐文本"},
    // The built-in date and time formats.
    {17941, "M/d/yy"},
    {17942, "MM/dd/yy"},
    {17943, "MMM dd, yyyy"},
    {17944, "MMMM dd, yyyy"},
    {17945, "d-MMM-yy"},
    {17946, "d-MMM"},
    {17947, "MMM-yy"},
    {17948, "MMM-yyyy"},
    {17949, "MMMM-yyyy"},
    {17950, "yyyy"},
    {17951, "yy"},
    {17952, "MMMM"},
    {17953, "MMM"},
    {17954, "MM"},
    {17955, "M"},
    {17956, "dddd"},
    {17957, "ddd"},
    {17958, "dd"},
    {17959, "d"},
    {17960, "d/M/yy"},
    {17961, "dd/MM/yy"},
    {17962, "yy/MM/dd"},
    {17963, "yyyy-MM-dd"},
    {17964, "h:nn tt"},
    {17965, "h:nn:ss tt"},
    {17966, "HH:nn"},
    {17967, "HH:nn:ss"},
    {17980, "上标"},
    {17981, "下标"},
    {17990, "定制图案"},
    {22035, "撤销"},
    {22036, "清除"},
    {22037, "删除"},
    {22039, "选择"},
};

constexpr uint16_t kModuleId = 104;
constexpr uint16_t kEventId = 2;
constexpr int kMessageSize = 256;

// The pointer is kept, not the characters, so the unit name must stay alive until the next
// SetErrorSource.
const char* g_sourceUnit = "";
int g_sourceLine = 0;

// Formats the message into text[kMessageSize]: the format itself for id 0,
// else the table's string of the id.
void FormatReport(char* text, unsigned short messageId, va_list args) {
    const char* format = nullptr;
    if (messageId == 0) {
        // For id 0 the first variable argument is the format itself and the remaining ones fill it
        // in.
        format = va_arg(args, const char*);
    } else {
        format = plat::FindString(Globals().module, messageId);
    }
    if (format == nullptr) {
        std::snprintf(text, kMessageSize, "%s", "Unable to load error message");
        return;
    }
    int n = std::vsnprintf(text, kMessageSize, format, args);
    // A result of 256 or more means truncation. vsnprintf then left 255 bytes, which may end
    // inside a character, so the end moves back to a whole one.
    if (n >= kMessageSize)
        text[Utf8Fit(text, kMessageSize - 1)] = '\0';
}

// The two-call report; true unless the host aborted or the flags fail.
bool Report(unsigned short flags, unsigned short messageId, va_list args) {
    // The first call sends the ids without text. Answer 1 asks for a second call with the message,
    // module and source position; answer 3, or flag 0x8000, makes the result false. The arguments
    // are walked at most once, as a va_list requires.
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    HVErrorFunc fn = caller != nullptr ? caller->GetErrorFunc() : nullptr;
    if (fn == nullptr) {
        plat::MessageBeep(0);
        return false;
    }
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = messageId;
    info.wModuleID = kModuleId;
    info.wEventID = kEventId;
    int answer = fn(&info);
    if (answer == 1) {
        char text[kMessageSize];
        FormatReport(text, messageId, args);
        const char* app = plat::AfxGetAppName();
        info.wFlags = uint16_t(flags | 0x4000);
        info.hInstance = Globals().module;
        info.pszModule = app != nullptr ? app : "";
        info.pszSourceFile = g_sourceUnit;
        info.nSourceLine = g_sourceLine;
        // The text lives on this stack frame, so the host can use it during the call but must copy
        // it to keep it.
        info.pszMessage = text;
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        answer = fn(&info);
    }
    return answer != 3 && (flags & 0x8000) == 0;
}

} // namespace

void SetErrorSource(const char* unit, int line) {
    g_sourceUnit = unit;
    g_sourceLine = line;
}

// Returns false whatever the host answers, so a failing function can return this call directly.
// The arguments must match the placeholders of the string: a double for %g, an int for %i, a char
// pointer for %s.
bool SignalError(unsigned short flags, unsigned short messageId, ...) {
    va_list args;
    va_start(args, messageId);
    Report(flags, messageId, args);
    va_end(args);
    return false;
}

void SignalInternalError(unsigned short flags, unsigned short messageId, ...) {
    va_list args;
    va_start(args, messageId);
    Report(flags, messageId, args);
    // The argument list is closed before the throw, since nothing after the throw runs.
    va_end(args);
    plat::AfxThrowUserException();
}

bool SignalControlError(plat::HWND dialog, int controlId, unsigned short messageId, ...) {
    va_list args;
    va_start(args, messageId);
    Report(kUserError, messageId, args);
    va_end(args);
    plat::HWND control = plat::GetDlgItem(dialog, controlId);
    if (control != nullptr) {
        plat::SetFocus(control);
        // Starts empty, so a failed class lookup does not match "Edit". In an edit box, 0 and -1
        // select the whole text for retyping.
        char className[32] = "";
        plat::GetClassName(control, className, sizeof className);
        if (strcasecmp(className, "Edit") == 0)
            plat::SendMessage(control, plat::EM_SETSEL, 0, -1);
    }
    return false;
}

// With the bytes 61 E6 8A A5 and size 3, the scan steps back to E6, which needs three bytes from
// offset 1. That makes 4, more than 3, so the result is 1; with size 4 it is 4.
int Utf8Fit(const char* text, int size) {
    // Find the start of the last character and keep it only when all its
    // bytes lie inside the prefix.
    int lead = size;
    while (lead > 0 && size - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return size;
    unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    int need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return (lead - 1) + need <= size ? size : lead - 1;
}

void WriteArchiveString(plat::CArchive& ar, const char* text) {
    size_t length = std::strlen(text);
    // The length is stored in 16 bits ahead of the bytes, without a terminator, so longer text is
    // cut to at most 65535 bytes.
    if (length > 0xFFFF)
        length = size_t(Utf8Fit(text, 0xFFFF));
    ar << uint16_t(length);
    if (length > 0)
        ar.Write(text, plat::UINT(length));
}

void ReadArchiveString(plat::CArchive& ar, char* buffer, int size) {
    uint16_t length = 0;
    ar >> length;
    ar.CheckCount(length, 1);
    // Holds the largest 16-bit length, 65535, plus a terminator. The bytes are consumed even when
    // the buffer has no room, which keeps the archive in step.
    char chars[0x10000];
    ar.EnsureRead(chars, length);
    chars[length] = '\0';
    if (size <= 0)
        return;
    int keep = length < size - 1 ? int(length) : Utf8Fit(chars, size - 1);
    std::memcpy(buffer, chars, size_t(keep));
    buffer[keep] = '\0';
}

const char* LoadResString(unsigned id) {
    // One buffer serves every call, so a result lasts until the next call. A failed load gives an
    // empty string.
    static char buffer[200];
    if (plat::LoadString(Globals().module, id, buffer, sizeof buffer) == 0)
        buffer[0] = '\0';
    return buffer;
}

void SafeStrCopy(char* destination, const char* source, int size) {
    if (size <= 0)
        return;
    int n = 0;
    while (n < size - 1 && source[n] != '\0')
        ++n;
    // A character left at n means the copy is cut, so n moves back to a whole character.
    if (source[n] != '\0')
        n = Utf8Fit(source, n);
    std::memcpy(destination, source, size_t(n));
    destination[n] = '\0';
}

// A separator after a dot cancels it: "a.b/c" gives null, "a.tar.gz" gives ".gz". The result
// points into path.
const char* FindFileExtension(const char* path) {
    const char* dot = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '.')
            dot = p;
        else if (*p == '/' || *p == '\\' || *p == ':')
            dot = nullptr;
    }
    return dot;
}

void SetFileExtension(plat::CString& path, const char* extension, bool replace) {
    if (path.IsEmpty())
        return;
    const char* dot = FindFileExtension(path);
    if (dot != nullptr) {
        if (!replace)
            return;
        // The extension brings its own dot: "plot.txt" with ".bmp" becomes "plot.bmp".
        path = plat::CString(path.GetString(), int(dot - path.GetString()));
    }
    path += extension;
}

void RegisterWidgetryStrings(plat::ModuleHandle module) {
    plat::RegisterStringTable(module, kWidgetryStrings, std::size(kWidgetryStrings));
}

} // namespace hvc
