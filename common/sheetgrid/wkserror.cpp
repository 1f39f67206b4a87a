/*
 * Turns a message id into its text and carries reports to the error function of the caller's
 * instance. A report goes out in up to two calls: the first holds only flags and numbers, and only
 * if the host answers that it wants details is the text formatted and sent in a second call. The
 * last answer and the kind of flags then decide whether the operation may go on. System errors
 * take the same path with id 0, at the source place last stored in two file-wide variables.
 */
#include "wkserror.h"

#include <cstdarg>
#include <cstdio>

#include <platform/base/FormatMessage.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/Error.h>

#include "context.h"
#include "view.h"

namespace {

// The texts serve as printf formats, so their %d and %s must match in type and order the arguments
// of the reports that use them. Entries need no sorting, because the lookup is linear.
struct WksMessage {
    int id;
    const char* text;
};

// The component's own texts, kept as the system gives them.
const WksMessage kWksMessages[] = {
    {kWksMsgInternal, "内部错误"},
    {kWksMsgMemory, "内存不足"},
    {kWksMsgTooManyStyles, "不能保存更多的单元格格式。  最大格式数 (%d) 已经用完。"},
    {kWksMsgPastBoundary, "不能移动非空的单元格到工作表边界之外"},
    {10101, "工作表未关闭"},
    {kWksMsgUndoOpen, "撤销缓冲区未关闭: '撤销 %s'"},
    {kWksMsgBadAnswer, "从通知函数返回非法参数"},
    {10020, "不能打开 %s"},
    {10021, "不能载入 %s"},
    {10022, "找不到 %s"},
    {10023, "不能读取 %s"},
    {10025, "不能创建 %s"},
    {10027, "文件范围超出工作表边界"},
    {10029, "单元格位置 (行: %d, 列: %d) 超出 %s 限制 (%d,%d)"},
    {10116, "非法文件格式代码"},
    {12901, "局部内存不足"},
    {12904, "不能载入工作表输入滤波器 DLL"},
    {12905, "GetProcAddress 失败于 WSI_INFO"},
    {12906, "不兼容的工作表输入滤波器 DLL"},
    {12907, "不能建立工作表输入滤波器调用实例"},
    {18100, "不能定位工作表输出滤波器 DLL"},
    {18101, "不能载入工作表输出滤波器 DLL"},
    {18102, "GetProcAddress 失败于 WSW_INFO"},
    {18103, "不兼容的工作表输出滤波器 DLL"},
    {18104, "不能建立工作表输出滤波器调用实例"},
    {18105, "检测到内部冲突"},
    {10102, "非法单元格类型"},
    {10105, "调用实例未正确初始化"},
    {10106, "非法工作表"},
    {10107, "非法行编号"},
    {10108, "非法列编号"},
    {10109, "非法地址"},
    {10110, "非法参数次序"},
    {10112, "非法工作表窗口"},
    {10113, "非法单元格格式"},
    {10114, "非法选择编号"},
    {10115, "非法移动标识符"},
    {10119, "非法数值"},
    {10120, "非法显示上下文"},
    {3001, "正在撤销"},
    {3002, "正在重做"},
    {3003, "正在插入单元格"},
    {3004, "正在插入列"},
    {3005, "正在插入行"},
    {3006, "正在删除单元格"},
    {3007, "正在删除列"},
    {3008, "正在删除行"},
};

constexpr uint16_t kWksModuleId = 100;
constexpr uint16_t kWksEventId = 2;

} // namespace

// The first entry with the id wins. The result is the raw format in static storage, so it must be
// neither freed nor changed.
const char* WksMessageText(int id) {
    for (const WksMessage& m : kWksMessages)
        if (m.id == id)
            return m.text;
    return nullptr;
}

namespace {

// Only the pointer is kept, so the unit name must outlive later reports; a string literal does.
const char* g_reportUnit = "";
int g_reportLine = 0;

// Without a host function the result is 0, whatever the flags say.
int Report(const char* unit, int line, int id, int flags, va_list args) {
    HVCallerInstance* instance = HVGetCallerInstancePtr();
    HVErrorFunc fn = instance != nullptr ? instance->GetErrorFunc() : nullptr;
    if (fn == nullptr)
        return 0;
    _HVERRINFO info{};
    info.wFlags = uint16_t(flags);
    info.wMessageID = uint16_t(id);
    info.wModuleID = kWksModuleId;
    info.wEventID = kWksEventId;
    int answer = fn(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        char text[256] = "";
        // With id 0 the format is itself the first argument; va_arg takes it off the list, and
        // vsnprintf then reads the ones after it. Texts longer than 255 bytes are cut.
        const char* format = id == 0 ? va_arg(args, const char*) : WksMessageText(id);
        if (format != nullptr)
            std::vsnprintf(text, sizeof text, format, args);
        else
            std::snprintf(text, sizeof text, "Unable to load error message %d", id);
        const char* help = WksTheContext().helpFile;
        info.wFlags = uint16_t(flags | HVERR_DETAILS);
        info.hInstance = WksModule();
        info.pszModule = "HV Worksheet";
        info.pszSourceFile = unit;
        info.nSourceLine = line;
        // The message points into the local buffer, so it holds only for the duration of the
        // host's call.
        info.pszMessage = text;
        info.pszHelpFile = help[0] != '\0' ? help : nullptr;
        answer = fn(&info);
    }
    // Failures (0x8001) and failed checks (0x8003) fail whatever the answer;
    // warnings (0x8002) and notes (0x8004) go on unless the host aborts.
    int kind = flags & 0xF;
    bool failure = (flags & HVERR_FAILURE) != 0 && (kind == 1 || kind == 3);
    return answer != HVERR_ANSWER_ABORT && !failure ? 1 : 0;
}

} // namespace

// Starts and ends the argument list around Report, which reads it at most once, and only when the
// host asks for details.
int WksReportError(const char* unit, int line, int id, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int result = Report(unit, line, id, flags, args);
    va_end(args);
    return result;
}

void WksSetReportSource(const char* unit, int line) {
    g_reportUnit = unit;
    g_reportLine = line;
}

// The system's text is passed as an argument of "%s", so a percent sign in it is not taken for a
// format. The constant 0 lets a caller report and fail in one return statement.
int WksReportSystemError(int flags, unsigned long code) {
    const char* text = plat::SystemErrorText(plat::DWORD(code));
    if (text != nullptr)
        WksReportError(g_reportUnit, g_reportLine, 0, flags, "%s", text);
    return 0;
}
